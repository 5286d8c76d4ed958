// The two machines tollvane can be: the 48K Spectrum and the 128K (the grey +2 is the 128K
// with another ROM 0), and the numbers of their frames.
#pragma once
#include <cstdint>

enum class Model : uint8_t { Spectrum48, Spectrum128 };

// A frame counted in T-states from the start of the interrupt.
struct Timing {
  int32_t frame_cycles;     // T-states a frame
  int32_t line_cycles;      // T-states a scan line
  int lines;                // scan lines a frame
  int first_display_line;   // line of the first of the 192 display lines
  int32_t first_contended;  // first T-state at which the ULA delays the processor
  int32_t interrupt_length; // T-states the interrupt line stays active
  int32_t clock_hz;         // processor clock
};

inline constexpr Timing TIMING_48K{69888, 224, 312, 64, 14335, 32, 3500000};
inline constexpr Timing TIMING_128K{70908, 228, 311, 63, 14361, 36, 3546900};
static_assert(TIMING_48K.frame_cycles == TIMING_48K.line_cycles * TIMING_48K.lines);
static_assert(TIMING_128K.frame_cycles == TIMING_128K.line_cycles * TIMING_128K.lines);

constexpr const Timing& model_timing(Model model) {
  return model == Model::Spectrum128 ? TIMING_128K : TIMING_48K;
}

// "48K" or "128K", as the title, the runner's report and its options name the models.
constexpr const char* model_name(Model model) { return model == Model::Spectrum128 ? "128K" : "48K"; }
