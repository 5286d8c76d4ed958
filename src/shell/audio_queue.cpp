// The audio queue: eight one-frame buffers cycling between the emulator and the wave device,
// and the mix of the beeper and the AY chip into one sample.
#include "shell/audio_queue.h"

#include <atomic>

#include "shell/host.h"
#include "shell/shell_state.h"

namespace {


// Every header starts from this: no buffer yet, one frame long, never handed to the device.
constexpr AudioHeader HEADER_TEMPLATE{nullptr, SAMPLES_PER_FRAME * sizeof(int16_t), 0, SLOT_FRESH,
                                      0,       1,                                   nullptr, 0};

// The state word is shared with the device's thread: only whole-word loads and stores, never a
// read-modify-write, and never a lock.
#ifdef __cpp_lib_atomic_ref
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);
static_assert(alignof(uint32_t) >= std::atomic_ref<uint32_t>::required_alignment);

uint32_t slot_state(AudioHeader& header) { return std::atomic_ref<uint32_t>(header.user).load(); }

void set_slot_state(AudioHeader& header, uint32_t state) {
  std::atomic_ref<uint32_t>(header.user).store(state);
}
#else
// Older C++ libraries (the WebAssembly toolchain's) lack atomic_ref; their compiler's atomic
// built-ins do the same.
static_assert(__atomic_always_lock_free(sizeof(uint32_t), 0));

uint32_t slot_state(AudioHeader& header) { return __atomic_load_n(&header.user, __ATOMIC_SEQ_CST); }

void set_slot_state(AudioHeader& header, uint32_t state) {
  __atomic_store_n(&header.user, state, __ATOMIC_SEQ_CST);
}
#endif

}  // namespace

void audio_open() {
  AudioState& audio = app.audio;
  audio.device_open = host_audio_open(audio_done) ? 1 : 0;
  for (AudioSlot& slot : audio.slots) {
    slot.header = HEADER_TEMPLATE;
    slot.header.data = slot.samples;
  }
}

int audio_find_free() {
  for (int i = 0; i < AUDIO_SLOTS; ++i)
    if (slot_state(app.audio.slots[i].header) != SLOT_QUEUED) return i;
  return -1;
}

void audio_submit(int index) {
  if (index < 0 || index >= AUDIO_SLOTS) return;
  AudioState& audio = app.audio;
  AudioHeader& header = audio.slots[index].header;
  // A slot that has come back is still prepared from its last trip: undo that first. This is
  // done here, on the emulator's thread, because the device's callback may call nothing.
  if (audio.device_open && slot_state(header) == SLOT_RETURNED) host_audio_unprepare(&header);
  // Queued before the device sees it, so its completion can only come after this store.
  set_slot_state(header, SLOT_QUEUED);
  if (!audio.device_open) return;  // no device: the slot never comes back
  host_audio_prepare(&header);
  host_audio_write(&header);
}

void audio_done(AudioHeader* finished) {
  if (finished) set_slot_state(*finished, SLOT_RETURNED);
}

void audio_close() {
  if (!app.audio.device_open) return;
  host_audio_close();
  app.audio.device_open = 0;
}

void audio_fade(int16_t* samples, bool was_off, bool off) {
  if (!was_off && !off) return;
  for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
    // A straight ramp over one frame (20 ms): a step in the level would click.
    const int32_t weight = !off ? i : was_off ? 0 : SAMPLES_PER_FRAME - 1 - i;
    samples[i] = static_cast<int16_t>(samples[i] * weight / (SAMPLES_PER_FRAME - 1));
  }
}
