// Frames per second of the picture alone: the beam drawing a whole frame of border and display,
// with no processor, on a screen that stays the same, one that changes every byte each frame,
// and a loader's border stripes that move from frame to frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "machine/model.h"
#include "video/beam.h"

namespace {

enum Screen { STILL, CHANGING, STRIPES };

constexpr int DISPLAY_BYTES = 6144;
constexpr int ATTRIBUTE_BYTES = 768;
constexpr int32_t PILOT_PULSE = 2168;  // T-states between two edges of a tape's pilot tone

// A busy screen: bitmap bytes of every value, attributes of every colour pair, some bright and
// some flashing; the second screen is the first with every bitmap byte inverted.
void fill_screens(std::vector<uint8_t>& first, std::vector<uint8_t>& second) {
  first.resize(DISPLAY_BYTES + ATTRIBUTE_BYTES);
  for (int i = 0; i < DISPLAY_BYTES; ++i) first[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  for (int i = 0; i < ATTRIBUTE_BYTES; ++i) first[DISPLAY_BYTES + i] = static_cast<uint8_t>(i * 13 + 1);
  second = first;
  for (int i = 0; i < DISPLAY_BYTES; ++i) second[i] = static_cast<uint8_t>(~first[i]);
}

void BM_DrawFrame(benchmark::State& state) {
  const auto screen = static_cast<Screen>(state.range(0));
  const Model model = state.range(1) == 128 ? Model::Spectrum128 : Model::Spectrum48;
  auto m = std::make_unique<Machine>();
  m->model = model;
  std::vector<uint8_t> first, second;
  fill_screens(first, second);
  std::copy(first.begin(), first.end(), m->memory + 0x4000);
  m->border_colour = 1;
  const int32_t frame = model_timing(model).frame_cycles;
  int64_t frames = 0;
  for (auto _ : state) {
    if (screen == CHANGING) {
      const std::vector<uint8_t>& next = frames % 2 ? first : second;
      std::copy(next.begin(), next.end(), m->memory + 0x4000);
    }
    beam_frame_start(*m, true);
    if (screen == STRIPES) {
      // Red and cyan edges a pilot pulse apart, starting a little later each frame, as a tape's
      // pilot tone drifts against the frame.
      int32_t t = static_cast<int32_t>((frames * 777) % PILOT_PULSE);
      for (uint8_t colour = 2; t < frame; t += PILOT_PULSE, colour ^= 7) {
        beam_catch_up(*m, t);
        m->border_colour = colour;
      }
    }
    beam_catch_up(*m, frame);
    benchmark::DoNotOptimize(m->video.framebuffer[0]);
    ++frames;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
// Arguments: the screen (still, changing, stripes) and the model (48 or 128).
BENCHMARK(BM_DrawFrame)
    ->ArgNames({"screen", "model"})
    ->Args({STILL, 48})
    ->Args({CHANGING, 48})
    ->Args({STRIPES, 48})
    ->Args({STILL, 128})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
