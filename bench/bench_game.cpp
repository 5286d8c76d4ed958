// Real programs from the shared test folder: frames per second of the headless runner's frame
// loop (picture and sound for every frame) in a game, "Sgt. Helmet" loaded from its tape, started
// from its menu and running its first level; and the time a custom loader takes to read its
// turbo block from the signal.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "machine/machine.h"
#include "machine/rom.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"
#include "platform/headless/headless.h"
#include "runner/run_options.h"
#include "runner/run_session.h"
#include "shell/audio_queue.h"
#include "shell/rom_files.h"
#include "shell/files.h"
#include "shell/shell.h"

namespace {

constexpr uint32_t FRAMES = 50;
constexpr int KEYS_1_TO_5 = 3;  // the half-row of keys 1-5; key 1 is bit 0

bool start_game(benchmark::State& state) {
  const std::string game = TOLLVANE_SHARED_DIR "/programs/sgt-helmet.tap";
  std::string error;
  if (!std::filesystem::exists(game) || !rom_load(TOLLVANE_SHARED_DIR "/roms/48.rom", machine.rom, error)) {
    state.SkipWithError("needs the 48K ROM and sgt-helmet.tap from the shared folder");
    return false;
  }
  app_clear();
  tape_load(game.c_str(), false);
  tape_run_until_stopped(machine);
  run_frames(machine, 150);  // its menu
  machine.key_matrix[KEYS_1_TO_5] = 0xFE;  // 1: start
  run_frames(machine, 6);
  machine.key_matrix[KEYS_1_TO_5] = 0xFF;
  run_frames(machine, 100);
  return true;
}

void BM_GameFrames(benchmark::State& state) {
  if (!start_game(state)) return;
  RunOptions options;
  headless_reset_record();
  headless_audio_reset();
  headless_audio_set_auto_return(true);
  headless_audio_set_recording(false);
  audio_open();
  for (auto _ : state) {
    const RunOutcome outcome = run_session(options, FRAMES, nullptr);
    if (outcome.stop != RunStop::frames) state.SkipWithError("the run stopped early");
  }
  audio_close();
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(FRAMES) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameFrames)->Unit(benchmark::kMillisecond);

// The turbo-loader demo, from opening the file until the deck stops: the machine starting up,
// its BASIC part through the ROM's loader (at once, or with instant loading off its signal
// played too), then its own machine code reading the turbo block from the signal. With part 1
// only the turbo block is timed (its 584 frames), from its first edge to the deck's stop.
enum TurboRun { WHOLE = 0, TURBO_BLOCK = 1 };
void BM_TurboLoaderDemo(benchmark::State& state) {
  const std::string demo = TOLLVANE_SHARED_DIR "/programs/turbo-loader-demo.tzx";
  std::string error;
  if (!std::filesystem::exists(demo) || !rom_load(TOLLVANE_SHARED_DIR "/roms/48.rom", machine.rom, error)) {
    state.SkipWithError("needs the 48K ROM and turbo-loader-demo.tzx from the shared folder");
    return;
  }
  const bool forward = state.range(0) == 1;
  const bool instant = state.range(1) == 1;
  const bool turbo_block_only = state.range(2) == TURBO_BLOCK;
  double frames = 0;
  for (auto _ : state) {
    if (turbo_block_only) state.PauseTiming();
    app_clear();
    machine.loops_forward = forward;
    machine.instant_load = instant;
    tape_load(demo.c_str(), true);
    frames = 0;
    if (turbo_block_only) {
      while (tape_playing(machine) && machine.deck.block + 1 < machine.tape.blocks.size()) run_frame(machine, 1, nullptr);
      state.ResumeTiming();
    }
    while (tape_playing(machine)) {
      run_frame(machine, 1, nullptr);
      ++frames;
    }
  }
  state.counters["emulated frames"] = frames;
  state.SetLabel(std::string(forward ? "loops run forward" : "every pass run") +
                 (instant ? ", BASIC part at once" : ", every block played") + (turbo_block_only ? ", turbo block only" : ""));
}
BENCHMARK(BM_TurboLoaderDemo)
    ->ArgNames({"forward", "instant", "part"})
    ->Args({1, 1, WHOLE})
    ->Args({0, 1, WHOLE})
    ->Args({1, 0, WHOLE})
    ->Args({1, 1, TURBO_BLOCK})
    ->Args({0, 1, TURBO_BLOCK})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
