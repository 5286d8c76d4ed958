// The SDL2 wave device: 31200 Hz, mono, signed 16-bit. Written buffers wait in a small ring in
// order; SDL's audio thread copies them out and hands each one back through the completion
// callback once all of it has been taken. With no device the emulator runs silent, and says so.
// SDL pulls 512 samples at a time while frames come 624 at a time on a 10 ms timer, so playing
// starts only once a reserve of two frames is waiting, and after running dry it waits for the
// reserve again: the pulls then never find the ring short in mid-tone.
#include <cstdio>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "shell/host.h"
#include "platform/sdl/sdl_host.h"
#include "shell/audio_state.h"

namespace {

constexpr uint32_t HEADER_PREPARED = 0x02;
constexpr int RING_SIZE = 16;  // more than the queue ever has out at once
constexpr uint32_t RESERVE_SAMPLES = 2 * SAMPLES_PER_FRAME;

struct SdlAudio {
  SDL_AudioDeviceID device = 0;
  HostAudioDone done = nullptr;
  // The ring is touched by the emulator's thread only under SDL's device lock, which the audio
  // callback holds while it runs.
  AudioHeader* ring[RING_SIZE] = {};
  int head = 0;
  int count = 0;
  uint32_t position = 0;  // samples of ring[head] already played
  uint32_t waiting = 0;   // samples in the ring not yet played
  bool playing = false;   // false: gathering the reserve, the last level held meanwhile
  int16_t last_sample = 0;
};

SdlAudio audio;

void SDLCALL play(void* /*user*/, Uint8* stream, int length) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  uint32_t wanted = static_cast<uint32_t>(length) / sizeof(int16_t);
  if (!audio.playing && audio.waiting >= RESERVE_SAMPLES) audio.playing = true;
  while (wanted > 0) {
    if (audio.count == 0 || !audio.playing) {
      // Starved, or still gathering the reserve: hold the last level rather than drop to zero,
      // which would click, and gather the reserve again before playing on.
      for (uint32_t i = 0; i < wanted; ++i) out[i] = audio.last_sample;
      audio.playing = false;
      return;
    }
    AudioHeader* header = audio.ring[audio.head];
    const uint32_t total = header->buffer_length / sizeof(int16_t);
    uint32_t take = total - audio.position;
    if (take > wanted) take = wanted;
    SDL_memcpy(out, header->data + audio.position, take * sizeof(int16_t));
    if (take > 0) audio.last_sample = out[take - 1];
    out += take;
    wanted -= take;
    audio.position += take;
    audio.waiting -= take;
    if (audio.position >= total) {
      audio.head = (audio.head + 1) % RING_SIZE;
      --audio.count;
      audio.position = 0;
      audio.done(header);  // only marks the slot returned
    }
  }
}

#if defined(__linux__)
void ignore_alsa_error(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                       const char* /*format*/, ...) {}

// ALSA prints every step of a failed search for a sound card to the terminal (eight lines on a
// machine with none). It lets a program put its own handler in place of that printing; the
// library SDL uses is the one loaded here, so the handler reaches SDL's calls too. Without ALSA
// nothing is done.
void quieten_alsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(ignore_alsa_error);
  // The library stays loaded: SDL goes on using it.
}
#endif

bool say_no_sound() {
  static bool said = false;
  if (!said) std::fputs("tollvane: no sound device: running without sound\n", stderr);
  said = true;
  return false;
}

}  // namespace

bool host_audio_open(HostAudioDone done) {
#if defined(__linux__)
  quieten_alsa();
#endif
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return say_no_sound();
  SDL_AudioSpec want{};
  want.freq = SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // about 16 ms
  want.callback = play;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants.
  audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return say_no_sound();
  }
  audio.done = done;
  audio.head = audio.count = 0;
  audio.position = audio.waiting = 0;
  audio.playing = false;
  SDL_PauseAudioDevice(audio.device, 0);
  return true;
}

void host_audio_prepare(AudioHeader* header) { header->flags |= HEADER_PREPARED; }

void host_audio_unprepare(AudioHeader* header) { header->flags &= ~HEADER_PREPARED; }

void host_audio_write(AudioHeader* header) {
  if (audio.device == 0) return;
  SDL_LockAudioDevice(audio.device);
  if (audio.count < RING_SIZE) {
    audio.ring[(audio.head + audio.count) % RING_SIZE] = header;
    ++audio.count;
    audio.waiting += header->buffer_length / sizeof(int16_t);
  }
  SDL_UnlockAudioDevice(audio.device);
}

int32_t host_audio_backlog() {
  if (audio.device == 0) return -1;
  SDL_LockAudioDevice(audio.device);
  const int32_t waiting = static_cast<int32_t>(audio.waiting);
  SDL_UnlockAudioDevice(audio.device);
  return waiting;
}

void host_audio_close() {
  if (audio.device == 0) return;
  SDL_CloseAudioDevice(audio.device);  // waits for the callback to finish
  audio.device = 0;
  audio.count = 0;
  audio.waiting = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
