// The runner's frame loop. Frames run as the frame timer runs them (a picture and an audio
// buffer each) or bare with --fast; keys, the watched address and the screen text are looked at
// between frames, the address also inside them.
#include "runner/run_session.h"

#include <cstring>

#include "runner/run_keys.h"
#include "machine/scheduler.h"
#include "shell/shell_state.h"
#include "shell/audio_queue.h"
#include "video/renderer.h"
#include "video/screen_text.h"

namespace {

constexpr uint16_t DISPLAY_FILE = 0x4000;
constexpr size_t DISPLAY_BYTES = 6144;  // the pixels; the attributes do not change the text
constexpr uint16_t SYS_CHARS = 0x5C36;
constexpr uint16_t CENTISECONDS_PER_FRAME = 2;

// Looks for the text on the screen, reading the screen again only when its pixels or the
// character set pointer changed since the last look.
struct TextWatch {
  std::string codes;
  uint8_t seen[DISPLAY_BYTES + 2];
  bool looked = false;

  bool shown() {
    const uint8_t* pixels = machine.memory + DISPLAY_FILE;
    const uint8_t* chars = machine.memory + SYS_CHARS;
    if (looked && std::memcmp(seen, pixels, DISPLAY_BYTES) == 0 &&
        std::memcmp(seen + DISPLAY_BYTES, chars, 2) == 0)
      return false;
    std::memcpy(seen, pixels, DISPLAY_BYTES);
    std::memcpy(seen + DISPLAY_BYTES, chars, 2);
    looked = true;
    // Most screens do not hold the text's first visible character at all: that is quick to see.
    const size_t first = codes.find_first_not_of(' ');
    if (first != std::string::npos && !screen_text_shows_code(machine.memory, static_cast<uint8_t>(codes[first])))
      return false;
    ScreenText text;
    screen_text_read(machine.memory, text);
    return screen_text_contains(text, codes);
  }
};

void run_one_frame(bool fast) {
  if (fast) {
    run_frames(machine, 1);
    return;
  }
  // As the frame timer does: the lowest free audio slot, a rendered frame with that slot's
  // buffer (or none when the device is eight frames behind), then the slot queued.
  const int index = audio_find_free();
  run_frame(machine, 0, index >= 0 ? app.audio.slots[index].samples : nullptr);
  audio_submit(index);
}

void add_picture(GifRecording& gif, bool fast, uint32_t frames) {
  if (fast) {
    // Bare frames draw nothing: build the picture from the machine as it stands.
    fill_border_lines(machine, machine.border_colour);
    render_screen(machine);
  }
  gif_add_picture(gif, machine.video.framebuffer, static_cast<uint16_t>(frames * CENTISECONDS_PER_FRAME));
}

}  // namespace

const char* run_stop_name(RunStop stop) {
  switch (stop) {
    case RunStop::text: return "text";
    case RunStop::pc: return "pc";
    case RunStop::frames: break;
  }
  return "frames";
}

RunOutcome run_session(const RunOptions& options, uint32_t frames, GifRecording* gif) {
  RunOutcome outcome;
  RunKeySchedule keys;
  run_keys_begin(keys, options.keys);
  TextWatch text;
  if (options.until_text_given) screen_text_codes(options.until_text, text.codes, nullptr);
  if (options.until_pc_given) {
    machine.pc_watch = PcWatch{1, 0, options.until_pc};
  }

  uint32_t since_picture = 0;
  if (options.until_text_given && text.shown()) {
    outcome.stop = RunStop::text;
  } else {
    while (outcome.frames < frames) {
      run_keys_before_frame(keys, outcome.frames);
      run_one_frame(options.fast);
      if (machine.pc_watch.hit) {
        outcome.stop = RunStop::pc;
        break;
      }
      ++outcome.frames;
      if (gif && ++since_picture == options.gif_every) {
        add_picture(*gif, options.fast, since_picture);
        since_picture = 0;
      }
      if (options.until_text_given && text.shown()) {
        outcome.stop = RunStop::text;
        break;
      }
    }
  }
  machine.pc_watch = PcWatch{};
  // The last picture shows the state the run ended in, for as long as the frames since the one
  // before took; a run of no whole frames still gets its one picture.
  if (gif && (since_picture > 0 || gif->pictures == 0)) add_picture(*gif, options.fast, since_picture);
  return outcome;
}
