// The frame scheduler: slices processor time into the model's lines (312 of 224 T-states on the
// 48K, 311 of 228 on the 128K) and raises the frame interrupt; a tape in the deck plays inside
// the same frames.
#pragma once
#include <cstdint>

struct Machine;

// The 48K's frame; model_timing() has both models'.
inline constexpr int32_t FRAME_CYCLES = 69888;

// One whole frame; no_render = 0 draws each visible line, samples (SAMPLES_PER_FRAME) may be
// null. While the tape deck plays, the processor's run is cut at the tape's next edge and the
// input flips there. Returns early, with the frame unfinished and only the samples of the slots
// already past made, when the processor stops at a watched address.
void run_frame(Machine& m, int no_render, int16_t* samples);
// count frames with neither picture nor sound.
void run_frames(Machine& m, uint32_t count);
