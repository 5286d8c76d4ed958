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
// Advance the generator by steps steps (at least 1), one at a time, and return the average
// level, 0..22185.
int32_t ay_sample(AyState& ay, int steps = AY_SUBSTEPS);

// The same generator over a register file kept apart from the chip's (the sound's view of the
// registers, which lags the processor's until the writes are mixed).
// Sets register reg; a write of the shape register restarts the envelope.
void ay_set_register(uint8_t* regs, AyGenerator& g, int reg, uint8_t value);
// The sum of the output levels of the next steps steps, stepping from one change of the output
// to the next: ay_sample's sum, exactly, at a cost that follows what is heard.
int32_t ay_run(const uint8_t* regs, AyGenerator& g, int32_t steps);
// Moves the generator on by steps steps without looking at the output.
void ay_advance(const uint8_t* regs, AyGenerator& g, int32_t steps);
// Whether the output stands still whatever the counters do (every channel silent, or with its
// tone and noise off and a fixed or held level); then ay_level is every step's output.
// A stretch of steps over registers that stand still: the periods read once, which parts are
// heard, and the output at the last step. ay_stretch_run is ay_run within such a stretch.
struct AyPeriods {
  int32_t tone_turn[3];  // a tone counter turns once it has passed its period
  int32_t noise_turn;
  int32_t envelope_turn;
};
struct AyStretch {
  AyPeriods periods;
  unsigned heard;
  int32_t level;
};
AyStretch ay_stretch(const uint8_t* regs, const AyGenerator& g);
int32_t ay_stretch_run(const uint8_t* regs, AyStretch& stretch, AyGenerator& g, int32_t steps);
bool ay_steady(const uint8_t* regs, const AyGenerator& g);
int32_t ay_level(const uint8_t* regs, const AyGenerator& g);
