// The AY-3-8912: register file, tone/noise/envelope generators, one output level per sample.
// The generator only moves when samples are made, so it stands still in frames without sound.
// ay_sample steps it one tick at a time; ay_run gives the same sums by stepping from one change
// of the output to the next, and ay_advance moves it on without looking at the output at all.
#include "sound/ay.h"

#include <algorithm>
#include <array>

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
constexpr uint8_t SHAPE_HOLD = 0x01;

constexpr int32_t NOISE_FEEDBACK = 0x14000;  // bits 16 and 14 of the 17-bit register
constexpr int NOISE_BITS = 17;
constexpr int32_t OUTPUT_SCALE = 29;         // 3 channels x 255 x 29 stays below 22186

// The chip's logarithmic DAC, one level per amplitude step.
constexpr int32_t ay_volume[16] = {0, 3, 5, 7, 10, 15, 21, 34, 41, 65, 91, 114, 144, 181, 216, 255};

static_assert(3 * ay_volume[15] * OUTPUT_SCALE == 22185);

int32_t tone_period(const uint8_t* regs, int i) { return (regs[2 * i + 1] & 15) * 256 + regs[2 * i]; }
int32_t noise_period(const uint8_t* regs) { return regs[R_NOISE_PERIOD] & 31; }
// The envelope's counter runs at twice the generator's step rate.
int32_t envelope_period(const uint8_t* regs) { return 2 * (regs[R_ENV_COARSE] * 256 + regs[R_ENV_FINE]); }

constexpr int32_t noise_shift_once(int32_t s) {
  // The feedback goes in while the output bit is 0, so the all-zero reset value moves on.
  return (s & 1) ? (s >> 1) : ((s >> 1) ^ NOISE_FEEDBACK);
}

// One step of the envelope's level, taken each time its counter comes round.
void envelope_level_step(const uint8_t* regs, AyGenerator& g) {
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

void noise_step(const uint8_t* regs, AyGenerator& g) {
  if (++g.noise_count < noise_period(regs)) return;
  g.noise_count = 0;
  g.noise_shift = noise_shift_once(g.noise_shift);
}

void envelope_step(const uint8_t* regs, AyGenerator& g) {
  if (++g.env_count < envelope_period(regs)) return;
  g.env_count = 0;
  envelope_level_step(regs, g);
}

// The noise register's shift is affine over bits: shifted = L(s) ^ c. Jumping it on by 2^k
// shifts at once is the same kind of map, kept as the images of the 17 single bits under its
// linear part and its constant.
struct NoiseJump {
  std::array<int32_t, NOISE_BITS> bit;
  int32_t constant;
};

constexpr int32_t apply(const NoiseJump& j, int32_t s) {
  int32_t r = j.constant;
  for (int b = 0; b < NOISE_BITS; ++b)
    if (s >> b & 1) r ^= j.bit[b];
  return r;
}

constexpr std::array<NoiseJump, 32> make_noise_jumps() {
  std::array<NoiseJump, 32> jumps{};
  jumps[0].constant = noise_shift_once(0);
  for (int b = 0; b < NOISE_BITS; ++b) jumps[0].bit[b] = noise_shift_once(1 << b) ^ jumps[0].constant;
  for (int k = 1; k < 32; ++k) {
    const NoiseJump& half = jumps[k - 1];
    jumps[k].constant = apply(half, half.constant);
    for (int b = 0; b < NOISE_BITS; ++b) jumps[k].bit[b] = apply(half, half.bit[b]) ^ apply(half, 0);
  }
  return jumps;
}

constexpr std::array<NoiseJump, 32> noise_jumps = make_noise_jumps();

int32_t noise_shift_by(int32_t s, uint32_t shifts) {
  if (shifts < 8) {
    for (; shifts > 0; --shifts) s = noise_shift_once(s);
    return s;
  }
  for (int k = 0; shifts != 0; ++k, shifts >>= 1)
    if (shifts & 1) s = apply(noise_jumps[k], s);
  return s;
}

// A counter that counts steps up and comes round once it has passed limit (tone: count > period)
// or reached it (noise, envelope: count >= period): the steps to its next turn, and the count and
// number of turns after n steps.
int32_t steps_to_turn(int32_t count, int32_t turn_at) { return count + 1 >= turn_at ? 1 : turn_at - count; }

int32_t advance_counter(int32_t& count, int32_t turn_at, int32_t n) {
  const int32_t first = steps_to_turn(count, turn_at);
  if (n < first) {
    count += n;
    return 0;
  }
  const int32_t cycle = turn_at > 1 ? turn_at : 1;
  const int32_t rest = n - first;
  if (rest < cycle) {  // the common case, stepping to the next change: no division
    count = rest;
    return 1;
  }
  count = rest % cycle;
  return 1 + rest / cycle;
}

void envelope_turns(const uint8_t* regs, AyGenerator& g, int32_t turns) {
  if (g.env_step == 0) return;  // holding: nothing moves until the shape is written again
  const uint8_t shape = regs[R_ENV_SHAPE];
  // A saw repeats every 16 steps and a triangle every 32; the other shapes settle within 16.
  if ((shape & SHAPE_CONTINUE) && !(shape & SHAPE_HOLD)) turns %= 32;
  for (; turns > 0 && g.env_step != 0; --turns) envelope_level_step(regs, g);
}

// The output of one step from the generator as it stands.
int32_t output_level(const uint8_t* regs, const AyGenerator& g) {
  const uint8_t mixer = regs[R_MIXER];
  const bool noise_high = (g.noise_shift & 1) != 0;
  int32_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    // A disabled input counts as high, so a channel with both inputs off is always on.
    const bool tone_high = g.tone_out[i] == 1 || (mixer >> i & 1);
    const bool noise_on = (mixer >> (i + 3) & 1) || noise_high;
    if (!(tone_high && noise_on)) continue;
    const uint8_t amplitude = regs[R_AMPLITUDE_A + i];
    const int32_t level = (amplitude & AMPLITUDE_USES_ENVELOPE) ? g.env_level : (amplitude & 15);
    sum += ay_volume[level & 15] * OUTPUT_SCALE;
  }
  return sum;
}

// Which of the generator's parts can change the output: bits 0-2 a channel's tone, bit 3 the
// noise, bit 4 the envelope.
constexpr unsigned HEARD_NOISE = 1u << 3;
constexpr unsigned HEARD_ENVELOPE = 1u << 4;

unsigned heard_parts(const uint8_t* regs, const AyGenerator& g) {
  const uint8_t mixer = regs[R_MIXER];
  unsigned heard = 0;
  for (int i = 0; i < 3; ++i) {
    const uint8_t amplitude = regs[R_AMPLITUDE_A + i];
    const bool enveloped = (amplitude & AMPLITUDE_USES_ENVELOPE) != 0;
    if (!enveloped && (amplitude & 15) == 0) continue;  // silent whatever its inputs do
    if (!(mixer >> i & 1)) heard |= 1u << i;
    if (!(mixer >> (i + 3) & 1)) heard |= HEARD_NOISE;
    if (enveloped && g.env_step != 0) heard |= HEARD_ENVELOPE;
  }
  return heard;
}

}  // namespace

void ay_reset(AyState& ay) {
  for (uint8_t& r : ay.ay_regs) r = 0;
  ay.ay_regs[R_MIXER] = 0xFF;  // every tone and noise input off
  ay.gen = AyGenerator{};
}

void ay_select(AyState& ay, uint8_t value) { ay.ay_selected = value & 15; }

void ay_set_register(uint8_t* regs, AyGenerator& g, int reg, uint8_t value) {
  regs[reg & 15] = value;
  if ((reg & 15) != R_ENV_SHAPE) return;
  // Any write of the shape register restarts the envelope, even with the same value.
  g.env_count = 0;
  if (value & SHAPE_ATTACK) {
    g.env_level = 0;
    g.env_step = 1;
  } else {
    g.env_level = 15;
    g.env_step = -1;
  }
}

void ay_write(AyState& ay, uint8_t value) { ay_set_register(ay.ay_regs, ay.gen, ay.ay_selected, value); }

uint8_t ay_read(const AyState& ay) { return ay.ay_regs[ay.ay_selected & 15]; }

int32_t ay_sample(AyState& ay, int steps) {
  const uint8_t* regs = ay.ay_regs;
  AyGenerator& g = ay.gen;
  int32_t sum = 0;
  for (int step = 0; step < steps; ++step) {
    noise_step(regs, g);
    envelope_step(regs, g);
    for (int i = 0; i < 3; ++i) {
      if (++g.tone_count[i] > tone_period(regs, i)) {
        g.tone_count[i] = 0;
        g.tone_out[i] ^= 1;
      }
    }
    sum += output_level(regs, g);
  }
  return sum / steps;
}

namespace {

AyPeriods periods_of(const uint8_t* regs) {
  return {{tone_period(regs, 0) + 1, tone_period(regs, 1) + 1, tone_period(regs, 2) + 1},
          noise_period(regs),
          envelope_period(regs)};
}

void advance(const uint8_t* regs, const AyPeriods& p, AyGenerator& g, int32_t steps) {
  for (int i = 0; i < 3; ++i) g.tone_out[i] ^= advance_counter(g.tone_count[i], p.tone_turn[i], steps) & 1;
  const int32_t shifts = advance_counter(g.noise_count, p.noise_turn, steps);
  if (shifts) g.noise_shift = noise_shift_by(g.noise_shift, static_cast<uint32_t>(shifts));
  const int32_t turns = advance_counter(g.env_count, p.envelope_turn, steps);
  if (turns) envelope_turns(regs, g, turns);
}

}  // namespace

void ay_advance(const uint8_t* regs, AyGenerator& g, int32_t steps) {
  if (steps > 0) advance(regs, periods_of(regs), g, steps);
}

bool ay_steady(const uint8_t* regs, const AyGenerator& g) { return heard_parts(regs, g) == 0; }

int32_t ay_level(const uint8_t* regs, const AyGenerator& g) { return output_level(regs, g); }

AyStretch ay_stretch(const uint8_t* regs, const AyGenerator& g) {
  return {periods_of(regs), heard_parts(regs, g), output_level(regs, g)};
}

int32_t ay_stretch_run(const uint8_t* regs, AyStretch& s, AyGenerator& g, int32_t steps) {
  const AyPeriods& p = s.periods;
  int32_t sum = 0;
  while (steps > 0) {
    // Up to the next step at which a part that is heard changes, the output stands still.
    int32_t run = steps;
    for (int i = 0; i < 3; ++i)
      if (s.heard >> i & 1) run = std::min(run, steps_to_turn(g.tone_count[i], p.tone_turn[i]));
    if (s.heard & HEARD_NOISE) run = std::min(run, steps_to_turn(g.noise_count, p.noise_turn));
    if ((s.heard & HEARD_ENVELOPE) && g.env_step != 0)
      run = std::min(run, steps_to_turn(g.env_count, p.envelope_turn));
    advance(regs, p, g, run);
    const int32_t next = output_level(regs, g);
    sum += (run - 1) * s.level + next;
    s.level = next;
    steps -= run;
  }
  return sum;
}

int32_t ay_run(const uint8_t* regs, AyGenerator& g, int32_t steps) {
  AyStretch s = ay_stretch(regs, g);
  return ay_stretch_run(regs, s, g, steps);
}
