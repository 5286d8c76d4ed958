// The AY-3-8912: register file, tone/noise/envelope generators, one output level per sample.
#pragma once
#include <cstdint>

inline constexpr int AY_SUBSTEPS = 7;

void ay_reset();
void ay_select(uint8_t value);
void ay_write(uint8_t value);
uint8_t ay_read();
// Advance the generator by AY_SUBSTEPS steps and return the average level, 0..22185.
int32_t ay_sample();
