// The AY-3-8912: register file, tone/noise/envelope generators, one output level per sample.
// The generator only moves when a sample is asked for, so it stands still in silent frames.
#include "sound/ay.h"


namespace {

// Registers.
constexpr int R_NOISE_PERIOD = 6;  // bits 0-4
constexpr int R_MIXER = 7;         // bit i: tone of channel i off; bit i + 3: noise off
constexpr int R_AMPLITUDE_A = 8;   // 8, 9, 10: bit 4 follows the envelope, else bits 0-3
constexpr int R_ENV_FINE = 11;
constexpr int R_ENV_COARSE = 12;
constexpr int R_ENV_SHAPE = 13;

constexpr uint8_t AMPLITUDE_USES_ENVELOPE = 0x10;
constexpr uint8_t SHAPE_CONTINUE = 0x08;
constexpr uint8_t SHAPE_ATTACK = 0x04;
constexpr uint8_t SHAPE_ALTERNATE_HOLD = 0x03;  // alternate is bit 1, hold bit 0

constexpr int32_t NOISE_FEEDBACK = 0x14000;  // bits 16 and 14 of the 17-bit register
constexpr int32_t OUTPUT_SCALE = 29;         // 3 channels x 255 x 29 stays below 22186

// The chip's logarithmic DAC, one level per amplitude step.
constexpr int32_t ay_volume[16] = {0, 3, 5, 7, 10, 15, 21, 34, 41, 65, 91, 114, 144, 181, 216, 255};

static_assert(3 * ay_volume[15] * OUTPUT_SCALE == 22185);

void noise_step(const uint8_t* regs, AyGenerator& g) {
  if (++g.noise_count < (regs[R_NOISE_PERIOD] & 31)) return;
  g.noise_count = 0;
  // The feedback goes in while the output bit is 0, so the all-zero reset value moves on.
  g.noise_shift = (g.noise_shift & 1) ? (g.noise_shift >> 1) : ((g.noise_shift >> 1) ^ NOISE_FEEDBACK);
}

void envelope_step(const uint8_t* regs, AyGenerator& g) {
  const int32_t period = regs[R_ENV_COARSE] * 256 + regs[R_ENV_FINE];
  if (++g.env_count < 2 * period) return;
  g.env_count = 0;
  const int32_t t = g.env_level + g.env_step;
  if ((t & 0x10) == 0) {  // still inside 0..15
    g.env_level = t & 15;
    return;
  }
  // The ramp ran past its end (16 or -1): the shape decides what follows.
  const uint8_t shape = regs[R_ENV_SHAPE];
  if ((shape & SHAPE_CONTINUE) == 0) {
    g.env_step = 0;
    g.env_level = 0;
    return;
  }
  switch (shape & SHAPE_ALTERNATE_HOLD) {
    case 0:  // saw: start again from the other end
      g.env_level ^= 15;
      break;
    case 1:  // hold the end level
      g.env_step = 0;
      break;
    case 2:  // triangle: turn round, the end level lasting one more step
      g.env_step = -g.env_step;
      break;
    case 3:  // hold the level of the other end
      g.env_step = 0;
      g.env_level ^= 15;
      break;
  }
}

}  // namespace

void ay_reset(AyState& ay) {
  for (uint8_t& r : ay.ay_regs) r = 0;
  ay.ay_regs[R_MIXER] = 0xFF;  // every tone and noise input off
  ay.gen = AyGenerator{};
}

void ay_select(AyState& ay, uint8_t value) { ay.ay_selected = value & 15; }

void ay_write(AyState& ay, uint8_t value) {
  ay.ay_regs[ay.ay_selected & 15] = value;
  if ((ay.ay_selected & 15) != R_ENV_SHAPE) return;
  // Any write of the shape register restarts the envelope, even with the same value.
  ay.gen.env_count = 0;
  if (value & SHAPE_ATTACK) {
    ay.gen.env_level = 0;
    ay.gen.env_step = 1;
  } else {
    ay.gen.env_level = 15;
    ay.gen.env_step = -1;
  }
}

uint8_t ay_read(const AyState& ay) { return ay.ay_regs[ay.ay_selected & 15]; }

int32_t ay_sample(AyState& ay, int steps) {
  const uint8_t* regs = ay.ay_regs;
  AyGenerator& g = ay.gen;
  const uint8_t mixer = regs[R_MIXER];
  int32_t sum = 0;
  for (int step = 0; step < steps; ++step) {
    noise_step(regs, g);
    envelope_step(regs, g);
    const bool noise_high = (g.noise_shift & 1) != 0;
    for (int i = 0; i < 3; ++i) {
      const int32_t period = (regs[2 * i + 1] & 15) * 256 + regs[2 * i];
      if (++g.tone_count[i] > period) {
        g.tone_count[i] = 0;
        g.tone_out[i] ^= 1;
      }
      // A disabled input counts as high, so a channel with both inputs off is always on.
      const bool tone_high = g.tone_out[i] == 1 || (mixer >> i & 1);
      const bool noise_on = (mixer >> (i + 3) & 1) || noise_high;
      if (!(tone_high && noise_on)) continue;
      const uint8_t amplitude = regs[R_AMPLITUDE_A + i];
      const int32_t level = (amplitude & AMPLITUDE_USES_ENVELOPE) ? g.env_level : (amplitude & 15);
      sum += ay_volume[level & 15] * OUTPUT_SCALE;
    }
  }
  return sum / steps;
}
