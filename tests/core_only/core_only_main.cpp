// The core on its own: a program linked against the core library and nothing else (no shell, no
// backend, no test framework) makes a machine from the ROM, types a BASIC line through the key
// script, runs frames with sound, and reads the answer back from the screen. Exits 0 when the
// machine printed what BASIC should have, 1 otherwise. Argument: the 48K ROM image.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine/key_script.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "sound/beeper.h"
#include "video/screen_text.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "core-only: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: tollvane-core-only 48.rom");
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<uint8_t> rom{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  if (!rom_set(m, rom.data(), rom.size())) return fail("the ROM image must be 16384 bytes");
  machine_reset(m);

  // The text waits for the ROM's start-up, then goes in key by key; P at the start of a
  // statement is PRINT, as on the real keyboard.
  size_t bad_offset = 0;
  if (!key_script_type(m, "p6*7;\"=SIX SEVENS\"\n", &bad_offset)) return fail("the line cannot be typed");

  int16_t samples[SAMPLES_PER_FRAME];
  long sample_count = 0;
  bool sound_moved = false;
  for (int frame = 0; frame < 600 && key_script_busy(m); ++frame) {
    run_frame(m, 0, samples);
    sample_count += SAMPLES_PER_FRAME;
    for (const int16_t sample : samples) sound_moved |= sample != samples[0];
  }
  if (key_script_busy(m)) return fail("the key script never finished typing");
  run_frames(m, 25);

  ScreenText text;
  screen_text_read(m.memory, text);
  bool found = false;
  for (int row = 0; row < TEXT_ROWS; ++row) {
    const std::string line = screen_text_row(text, row);
    if (!line.empty()) std::printf("%s\n", line.c_str());
    found |= line == "42=SIX SEVENS";
  }
  std::printf("%ld samples\n", sample_count);
  if (!found) return fail("the screen does not show 42=SIX SEVENS");
  // Each key the ROM takes clicks the beeper.
  if (!sound_moved) return fail("the key clicks made no sound");
  return 0;
}
