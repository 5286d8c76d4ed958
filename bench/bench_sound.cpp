// Frames per second with sound and no picture, the processor spinning in a two-byte loop, so
// that what the frame costs beyond that loop is the sound: the AY silent, the AY playing tones on
// three channels with noise and a moving envelope, and the beeper toggled by the program.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "machine/machine.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "sound/ay.h"
#include "sound/beeper.h"

namespace {

constexpr int FRAMES = 50;

enum SoundCase { AY_SILENT, AY_PLAYING, BEEPER };

void BM_SoundFrames(benchmark::State& state) {
  const auto sound = static_cast<SoundCase>(state.range(0));
  const Model model = state.range(1) == 128 ? Model::Spectrum128 : Model::Spectrum48;
  static Machine machine;
  machine = Machine{};
  machine_set_model(machine, model);
  const uint8_t spin[] = {0xF3, 0x18, 0xFE};                    // DI; JR $
  const uint8_t toggle[] = {0xF3, 0xEE, 0x10, 0xD3, 0xFE, 0x18, 0xFA};  // DI; XOR 0x10; OUT (0xFE),A; JR
  const uint8_t* code = sound == BEEPER ? toggle : spin;
  const size_t size = sound == BEEPER ? sizeof toggle : sizeof spin;
  for (size_t i = 0; i < size; ++i) machine.memory[0x8000 + i] = code[i];
  machine.cpu.pc = 0x8000;
  if (sound == AY_PLAYING) {
    const uint8_t regs[14] = {0x40, 0x01, 0x90, 0x00, 0x33, 0x02, 0x0C, 0x30, 0x0F, 0x10, 0x0B, 0x20, 0x00, 0x0E};
    for (int r = 0; r < 14; ++r) {
      ay_select(machine.ay, static_cast<uint8_t>(r));
      ay_write(machine.ay, regs[r]);
    }
  }
  int16_t samples[SAMPLES_PER_FRAME];
  for (auto _ : state) {
    for (int frame = 0; frame < FRAMES; ++frame) {
      run_frame(machine, 1, samples);
      benchmark::DoNotOptimize(samples);
    }
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(FRAMES) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundFrames)
    ->ArgNames({"sound", "model"})
    ->Args({AY_SILENT, 48})
    ->Args({AY_PLAYING, 48})
    ->Args({BEEPER, 48})
    ->Args({AY_SILENT, 128})
    ->Args({AY_PLAYING, 128});

}  // namespace
