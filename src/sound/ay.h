// The AY-3-8912: register file, tone/noise/envelope generators, one output level per sample.
#pragma once
#include <cstdint>

#include "sound/ay_state.h"

// The generator steps at the chip's clock / 8, and the chip is clocked at half the processor's:
// one step every 16 T-states, 7 in each of the 48K's 112-T-state sample slots.
inline constexpr int AY_SUBSTEPS = 7;
inline constexpr int32_t AY_STEP_CYCLES = 16;

void ay_reset(AyState& ay);
void ay_select(AyState& ay, uint8_t value);
void ay_write(AyState& ay, uint8_t value);
uint8_t ay_read(const AyState& ay);
// Advance the generator by steps steps (at least 1) and return the average level, 0..22185.
int32_t ay_sample(AyState& ay, int steps = AY_SUBSTEPS);
