// tollvane-run: the emulator without a window, for scripts and automated runs. It resets the
// machine, opens the file given (a tape loads completely), runs a number of frames as fast as
// the host allows and writes what was asked for.
// Frames run as the frame timer runs them, each with a picture and its own audio buffer, unless
// --fast asks for bare frames (no picture, no sound) for speed measurements and long programs.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/headless/png_writer.h"
#include "host/headless/wav_writer.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "machine/state.h"
#include "media/media.h"
#include "sound/audio.h"
#include "video/renderer.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr uint32_t MAX_SCALE = 8;

struct Options {
  const char* rom = nullptr;
  uint32_t frames = 0;
  const char* save_scr = nullptr;
  const char* screenshot = nullptr;
  uint32_t scale = 1;
  const char* wav = nullptr;
  bool fast = false;
  const char* save_z80 = nullptr;
  const char* file = nullptr;
};

void usage() {
  std::fputs(
      "usage: tollvane-run [--rom FILE] [--frames N] [--save-scr OUT] [--screenshot OUT.png]\n"
      "                    [--scale N] [--wav OUT.wav] [--fast] [--save-z80 OUT] [FILE]\n"
      "  --rom FILE          the 16384-byte ROM image (default: built in or installed)\n"
      "  --frames N          emulate N frames of 20 ms after the reset (default 0)\n"
      "  --save-scr OUT      write the 6912 bytes of display memory to OUT\n"
      "  --screenshot OUT    write the 320 x 240 picture as a PNG file\n"
      "  --scale N           enlarge the screenshot N times, 1 to 8 (default 1)\n"
      "  --wav OUT           write every sample of the run, 31200 Hz mono 16-bit PCM\n"
      "  --fast              run bare frames: no picture, no sound (not with --wav)\n"
      "  --save-z80 OUT      after the frames, write a snapshot to OUT as the quick-save does\n"
      "  FILE                open a .tap, .tzx, .z80 or .scr file after the reset, as the\n"
      "                      program does; no frames run while a screen file keeps it paused\n",
      stderr);
}

bool parse_count(const char* text, uint32_t& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && end != text;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rom" && has_value) {
      options.rom = argv[++i];
    } else if (arg == "--frames" && has_value) {
      if (!parse_count(argv[++i], options.frames)) return false;
    } else if (arg == "--save-scr" && has_value) {
      options.save_scr = argv[++i];
    } else if (arg == "--screenshot" && has_value) {
      options.screenshot = argv[++i];
    } else if (arg == "--scale" && has_value) {
      if (!parse_count(argv[++i], options.scale) || options.scale < 1 || options.scale > MAX_SCALE)
        return false;
    } else if (arg == "--wav" && has_value) {
      options.wav = argv[++i];
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--save-z80" && has_value) {
      options.save_z80 = argv[++i];
    } else if (!options.file && !arg.starts_with("--")) {
      options.file = argv[i];
    } else {
      return false;
    }
  }
  return !(options.fast && options.wav);  // bare frames make no sound
}

bool write_file(const char* path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

// Frames the way the frame timer runs them: the lowest free audio slot, a rendered frame with
// that slot's buffer (or none when the device is eight frames behind), then the slot queued.
void run_with_picture_and_sound(uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    const int index = audio_find_free();
    run_frame(0, index >= 0 ? machine.audio.slots[index].samples : nullptr);
    audio_submit(index);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    usage();
    return EXIT_USAGE;
  }
  std::string error;
  if (!rom_load(options.rom, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }

  machine_reset();
  if (options.file) open_file(options.file);
  // As the frame timer does: while paused (after a screen file) no frame runs and the picture
  // stays as the loader drew it.
  const uint32_t frames = machine.shell.paused ? 0 : options.frames;
  if (options.fast) {
    run_frames(frames);
    // Bare frames draw nothing: build the picture from the machine as it stands.
    fill_border_lines(machine.border_colour);
    render_screen();
  } else {
    headless_audio_set_auto_return(true);  // the headless device plays instantly
    headless_audio_set_recording(options.wav != nullptr);
    audio_open();
    run_with_picture_and_sound(frames);
    audio_close();
  }

  if (options.save_scr && !write_file(options.save_scr, machine.memory + 0x4000, 6912)) {
    std::fprintf(stderr, "Error: cannot write %s\n", options.save_scr);
    return 1;
  }
  if (options.screenshot &&
      !png_write_indexed(options.screenshot, machine.video.framebuffer, SCREEN_WIDTH, SCREEN_HEIGHT,
                         palette, static_cast<int>(options.scale), error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  if (options.save_z80) snapshot_save_to(options.save_z80);  // a failure shows its error box
  if (options.wav) {
    const std::vector<int16_t> samples = headless_audio_recording();
    if (!wav_write_mono16(options.wav, samples.data(), samples.size(), SAMPLE_RATE, error)) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      return 1;
    }
  }
  return headless_record().errors.empty() ? 0 : 1;
}
