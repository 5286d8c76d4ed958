// The frame scheduler: slices processor time into 312 lines of 224 T-states and raises the
// frame interrupt; a tape in the deck plays inside the same frames.
#pragma once
#include <cstdint>

struct Machine;

inline constexpr int32_t FRAME_CYCLES = 69888;
inline constexpr int32_t LINE_CYCLES = 224;
inline constexpr int32_t HALF_LINE_CYCLES = 112;
inline constexpr int FRAME_LINES = 312;
inline constexpr int32_t CYCLES_PER_MS = 3500;

// One whole frame; no_render = 0 draws each visible line, samples (624) may be null. While the
// tape deck plays, each slice is cut at the tape's next edge and the input flips there. Returns
// early, with the frame unfinished, when the processor stops at a watched address.
void run_frame(Machine& m, int no_render, int16_t* samples);
// count frames with neither picture nor sound.
void run_frames(Machine& m, uint32_t count);
