// The beeper's levels and the AY chip mixed into one sample.
#include "sound/beeper.h"

#include "machine/machine.h"
#include "sound/ay.h"

namespace {
constexpr int32_t BEEPER_STEP = 2000;  // MIC alone; EAR counts four times as much
}  // namespace

int16_t audio_mix_sample(Machine& m) {
  const int32_t ay = ay_sample(m.ay);  // first: it moves the sound chip on by one sample period
  const int32_t beeper = (4 * m.ear_out + m.mic_out) * BEEPER_STEP;
  return static_cast<int16_t>(ay + beeper);
}
