// The AY-3-8912: register file, tone/noise/envelope generators, one output level per sample.
#pragma once
#include <cstdint>

#include "sound/ay_state.h"

inline constexpr int AY_SUBSTEPS = 7;

void ay_reset(AyState& ay);
void ay_select(AyState& ay, uint8_t value);
void ay_write(AyState& ay, uint8_t value);
uint8_t ay_read(const AyState& ay);
// Advance the generator by AY_SUBSTEPS steps and return the average level, 0..22185.
int32_t ay_sample(AyState& ay);
