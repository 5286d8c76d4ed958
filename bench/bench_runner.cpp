// Frames per second of the headless runner's frame loop (picture and sound for every frame, as
// the runner runs them) with no stop condition, with an address watched that is never reached,
// and with a text looked for that never shows, on a screen that changes every frame or not at all.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/shell.h"
#include "platform/headless/headless.h"
#include "runner/run_options.h"
#include "runner/run_session.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "machine/scheduler.h"
#include "machine/machine.h"
#include "shell/audio_queue.h"

namespace {

constexpr uint32_t FRAMES = 50;

enum Watch { NONE, PC, TEXT };

// The ROM started up to its editor, then a loop at 0x8000 that adds one to the first byte of the
// display over and over (the ROM's frame interrupt still runs), or that only spins.
bool boot(benchmark::State& state, bool changing_screen, Model model) {
  std::string error;
  if (!rom_load(TOLLVANE_SHARED_DIR "/roms/48.rom", machine.rom, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  app_clear();
  machine_set_model(machine, model);
  run_frames(machine, 100);
  const uint8_t changing[] = {0x21, 0x00, 0x40, 0x34, 0x18, 0xFD};  // LD HL,4000; INC (HL); JR -3
  const uint8_t still[] = {0x18, 0xFE};                              // JR -2
  const uint8_t* code = changing_screen ? changing : still;
  const size_t size = changing_screen ? sizeof changing : sizeof still;
  for (size_t i = 0; i < size; ++i) machine.memory[0x8000 + i] = code[i];
  machine.cpu.pc = 0x8000;
  return true;
}

void BM_RunnerFrames(benchmark::State& state) {
  const auto watch = static_cast<Watch>(state.range(0));
  const Model model = state.range(2) == 128 ? Model::Spectrum128 : Model::Spectrum48;
  if (!boot(state, state.range(1) != 0, model)) return;
  RunOptions options;
  if (watch == PC) {
    options.until_pc_given = true;
    options.until_pc = 0xFFF0;  // never executed
  }
  if (watch == TEXT) {
    options.until_text_given = true;
    options.until_text = "NEVER ON SCREEN";
  }
  headless_reset_record();
  headless_audio_reset();
  headless_audio_set_auto_return(true);
  headless_audio_set_recording(false);
  audio_open();
  for (auto _ : state) {
    const RunOutcome outcome = run_session(options, FRAMES, nullptr);
    if (outcome.stop != RunStop::frames) state.SkipWithError("a stop condition was met");
  }
  audio_close();
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(FRAMES) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Arguments: what is watched (none, pc, text), whether the screen changes every frame, and the
// model (48 or 128; the 128K without its own ROMs runs 48 BASIC).
BENCHMARK(BM_RunnerFrames)
    ->ArgNames({"watch", "changing", "model"})
    ->Args({NONE, 1, 48})
    ->Args({PC, 1, 48})
    ->Args({TEXT, 1, 48})
    ->Args({NONE, 0, 48})
    ->Args({TEXT, 0, 48})
    ->Args({NONE, 1, 128})
    ->Args({NONE, 0, 128})
    ->Unit(benchmark::kMillisecond);

}  // namespace
