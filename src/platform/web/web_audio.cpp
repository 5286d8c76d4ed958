// The wave device in a browser: each written buffer goes to the page's Web Audio player and comes
// back, in order, once the player has played all of it. Browsers only start sound after a key or
// a click; until then, and whenever the player is not running, a buffer comes back at once unheard.
#include <emscripten/emscripten.h>

#include "shell/host.h"
#include "shell/audio_state.h"

namespace {

constexpr uint32_t HEADER_PREPARED = 0x02;
constexpr int RING_SIZE = 16;  // more than the queue ever has out at once

struct WebAudio {
  bool open = false;
  HostAudioDone done = nullptr;
  AudioHeader* ring[RING_SIZE] = {};  // written to the player, oldest first
  int head = 0;
  int count = 0;
};

WebAudio audio;

EM_JS(int, web_sound_available, (), { return tollvanePage.sound.available(); });
EM_JS(int, web_sound_play, (const int16_t* samples, int count), {
  return tollvanePage.sound.play(samples, count);
});
EM_JS(void, web_sound_close, (), { tollvanePage.sound.close(); });

// The oldest buffers out, handed back.
void give_back(int buffers) {
  for (; buffers > 0 && audio.count > 0; --buffers) {
    AudioHeader* header = audio.ring[audio.head];
    audio.head = (audio.head + 1) % RING_SIZE;
    --audio.count;
    audio.done(header);
  }
}

}  // namespace

bool host_audio_open(HostAudioDone done) {
  if (!web_sound_available()) return false;
  audio = WebAudio{};
  audio.open = true;
  audio.done = done;
  return true;
}

void host_audio_prepare(AudioHeader* header) { header->flags |= HEADER_PREPARED; }

void host_audio_unprepare(AudioHeader* header) { header->flags &= ~HEADER_PREPARED; }

void host_audio_write(AudioHeader* header) {
  if (!audio.open) return;
  const int samples = static_cast<int>(header->buffer_length / sizeof(int16_t));
  if (audio.count == RING_SIZE || !web_sound_play(header->data, samples)) {
    audio.done(header);  // nobody to hear it
    return;
  }
  audio.ring[(audio.head + audio.count) % RING_SIZE] = header;
  ++audio.count;
}

// The buffers the player has not finished; the part of the oldest already played is not known
// here, so this may be up to one buffer high.
int32_t host_audio_backlog() {
  if (!audio.open || audio.count == 0) return audio.open ? 0 : -1;
  return audio.count * SAMPLES_PER_FRAME;
}

void host_audio_close() {
  if (!audio.open) return;
  web_sound_close();
  give_back(audio.count);
  audio.open = false;
}

// The player has played this many more buffers (or dropped them to keep the delay short).
extern "C" EMSCRIPTEN_KEEPALIVE void web_sound_played(int buffers) {
  if (audio.open) give_back(buffers);
}
