// The beeper's levels and the AY chip mixed into one sample.
#include "sound/beeper.h"

#include "machine/machine.h"
#include "sound/ay.h"

namespace {
constexpr int32_t BEEPER_STEP = 2000;  // MIC alone; EAR counts four times as much
}  // namespace

int16_t audio_mix_sample(Machine& m, int32_t slot_cycles) {
  // The chip's steps follow the processor's clock, carrying the part of a step a slot leaves.
  AyGenerator& g = m.ay.gen;
  static_assert(AY_STEP_CYCLES == 16);
  g.clock_phase += slot_cycles;
  const int steps = g.clock_phase >> 4;
  g.clock_phase &= 15;
  const int32_t ay = steps > 0 ? ay_sample(m.ay, steps) : 0;  // first: it moves the chip on
  const int32_t beeper = (4 * m.ear_out + m.mic_out) * BEEPER_STEP;
  return static_cast<int16_t>(ay + beeper);
}
