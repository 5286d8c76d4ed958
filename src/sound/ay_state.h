// The AY-3-8912's share of the machine-state block: register file, selected register, generator.
#pragma once
#include <cstdint>

struct AyGenerator {
  int32_t tone_count[3];
  int32_t tone_out[3];
  int32_t noise_count;
  int32_t noise_shift;  // 17-bit shift register, bit 0 is the noise output
  int32_t env_count;
  int32_t env_level;    // 0..15
  int32_t env_step;     // +1, -1, or 0 while holding
  int32_t clock_phase;  // processor T-states not yet turned into generator steps (16 each)

  bool operator==(const AyGenerator&) const = default;
};

struct AyState {
  uint8_t ay_regs[16];
  uint8_t ay_selected;
  AyGenerator gen;

  bool operator==(const AyState&) const = default;
};
