// The beeper's levels and the AY chip mixed into samples, from the writes recorded in the frame.
#include "sound/beeper.h"

#include <algorithm>
#include <array>

#include "machine/machine.h"
#include "sound/ay.h"

namespace {

constexpr int32_t BEEPER_STEP = 2000;  // MIC alone; EAR counts four times as much

// The T-states at which the sample slots end: the frame's T-states shared out evenly, the
// remainder spread by a running count, so the last slot ends with the frame.
template <const Timing& TIMING>
constexpr std::array<int32_t, SAMPLES_PER_FRAME> make_slot_ends() {
  std::array<int32_t, SAMPLES_PER_FRAME> ends{};
  for (int32_t n = 1; n <= SAMPLES_PER_FRAME; ++n)
    ends[n - 1] = n * (TIMING.frame_cycles / SAMPLES_PER_FRAME) + n * (TIMING.frame_cycles % SAMPLES_PER_FRAME) / SAMPLES_PER_FRAME;
  return ends;
}
constexpr auto slot_ends_48k = make_slot_ends<TIMING_48K>();
constexpr auto slot_ends_128k = make_slot_ends<TIMING_128K>();
static_assert(slot_ends_48k[0] == 112 && slot_ends_48k[SAMPLES_PER_FRAME - 1] == TIMING_48K.frame_cycles);
static_assert(slot_ends_128k[1] == 227 && slot_ends_128k[SAMPLES_PER_FRAME - 1] == TIMING_128K.frame_cycles);

int32_t slot_end(const Timing& timing, int k) {
  return timing.frame_cycles == TIMING_128K.frame_cycles ? slot_ends_128k[k] : slot_ends_48k[k];
}

// The slot that T-state t falls in (SAMPLES_PER_FRAME past the frame's end).
int slot_at(const Timing& timing, int32_t t) {
  if (t >= timing.frame_cycles) return SAMPLES_PER_FRAME;
  if (t < 0) return 0;
  int k = static_cast<int>(static_cast<int64_t>(t) * SAMPLES_PER_FRAME / timing.frame_cycles);
  while (k < SAMPLES_PER_FRAME - 1 && slot_end(timing, k) <= t) ++k;
  while (k > 0 && slot_end(timing, k - 1) > t) --k;
  return k;
}

// The beeper's level averaged over start..end, taking its writes before end.
int32_t beeper_average(const SoundState& s, int& next, uint8_t& level, int32_t start, int32_t end) {
  int32_t at = start;
  int32_t sum = 0;
  for (; next < s.beeper_count && s.beeper[next].t < end; ++next) {
    const int32_t t = std::max(s.beeper[next].t, at);
    sum += level * (t - at);
    at = t;
    level = s.beeper[next].level;
  }
  sum += level * (end - at);
  const int32_t length = end - start;
  return (sum * BEEPER_STEP + length / 2) / length;
}

// Makes the samples of slots s.slot .. to - 1 and drops the writes they took. The frame's last
// slot takes every AY write left (each began inside the frame).
void mix_slots(Machine& m, int to) {
  SoundState& s = m.sound;
  const Timing& timing = model_timing(m.model);
  AyGenerator& g = m.ay.gen;
  // The registers as the sound last heard them: the chip's, with the writes not yet mixed undone.
  uint8_t regs[16];
  std::copy_n(m.ay.ay_regs, 16, regs);
  for (int i = s.ay_count - 1; i >= 0; --i) regs[s.ay[i].reg] = s.ay[i].old;
  int next_ay = 0;
  int next_beeper = 0;
  // The beeper's level as last heard, likewise.
  uint8_t level = s.beeper_count > 0 ? s.beeper[0].old : static_cast<uint8_t>(4 * m.ear_out + m.mic_out);
  int32_t start = s.slot > 0 ? slot_end(timing, s.slot - 1) : 0;
  if (!s.making && s.slot < to) {
    // No samples: the registers and the beeper's level follow the writes; the generator stands
    // still.
    const int32_t stop = slot_end(timing, to - 1);
    for (; next_ay < s.ay_count && (s.ay[next_ay].t < stop || to == SAMPLES_PER_FRAME); ++next_ay)
      ay_set_register(regs, g, s.ay[next_ay].reg, s.ay[next_ay].value);
    for (; next_beeper < s.beeper_count && s.beeper[next_beeper].t < stop; ++next_beeper)
      level = s.beeper[next_beeper].level;
    s.slot = static_cast<int16_t>(to);
  }
  while (s.slot < to) {
    const int32_t end = slot_end(timing, s.slot);
    const bool last = s.slot == SAMPLES_PER_FRAME - 1;
    for (; next_ay < s.ay_count && (s.ay[next_ay].t < end || last); ++next_ay)
      ay_set_register(regs, g, s.ay[next_ay].reg, s.ay[next_ay].value);
    if (ay_steady(regs, g)) {
      // The AY's output stands still up to the slot that takes the next register write: one
      // level for every sample until then, and the counters moved on once at the end.
      int run_to = to;
      if (next_ay < s.ay_count)
        run_to = std::min(run_to, std::min(SAMPLES_PER_FRAME - 1, slot_at(timing, s.ay[next_ay].t)));
      const int32_t ay = ay_level(regs, g);
      const int32_t run_start = start;
      const int32_t run_end = slot_end(timing, run_to - 1);
      for (; s.slot < run_to; ++s.slot) {
        const int32_t slot_stop = slot_end(timing, s.slot);
        if (next_beeper == s.beeper_count || s.beeper[next_beeper].t >= run_end) {
          // Nor does the beeper move: the rest of the run is one value.
          const int32_t value = ay + level * BEEPER_STEP;
          std::fill(s.samples + s.slot, s.samples + run_to, static_cast<int16_t>(value));
          s.slot = static_cast<int16_t>(run_to);
          start = run_end;
          break;
        }
        s.samples[s.slot] = static_cast<int16_t>(ay + beeper_average(s, next_beeper, level, start, slot_stop));
        start = slot_stop;
      }
      g.clock_phase += start - run_start;
      ay_advance(regs, g, g.clock_phase >> 4);
      g.clock_phase &= 15;
      continue;
    }
    // The chip's steps follow the processor's clock, carrying the part of a step a slot leaves;
    // the registers stand still up to the slot that takes the next write.
    static_assert(AY_STEP_CYCLES == 16);
    int run_to = to;
    if (next_ay < s.ay_count)
      run_to = std::min(run_to, std::min(SAMPLES_PER_FRAME - 1, slot_at(timing, s.ay[next_ay].t)));
    AyStretch stretch = ay_stretch(regs, g);
    for (; s.slot < run_to; ++s.slot) {
      const int32_t slot_stop = slot_end(timing, s.slot);
      g.clock_phase += slot_stop - start;
      const int32_t steps = g.clock_phase >> 4;
      g.clock_phase &= 15;
      const int32_t ay = steps > 0 ? ay_stretch_run(regs, stretch, g, steps) / steps : 0;
      s.samples[s.slot] = static_cast<int16_t>(ay + beeper_average(s, next_beeper, level, start, slot_stop));
      start = slot_stop;
    }
  }
  std::copy(s.ay + next_ay, s.ay + s.ay_count, s.ay);
  s.ay_count = static_cast<uint16_t>(s.ay_count - next_ay);
  std::copy(s.beeper + next_beeper, s.beeper + s.beeper_count, s.beeper);
  s.beeper_count = static_cast<uint16_t>(s.beeper_count - next_beeper);
}

// The slot the processor's clock stands in; the frame's last slot is only made at its end, where
// it takes every AY write left.
int unfinished_slot(const Machine& m) {
  return std::min(SAMPLES_PER_FRAME - 1, slot_at(model_timing(m.model), m.cpu.t));
}

void copy_made(const SoundState& s, int16_t* samples) {
  if (samples && s.making) std::copy_n(s.samples, s.slot, samples);
}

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

void sound_beeper_write(Machine& m, uint8_t ear, uint8_t mic) {
  SoundState& s = m.sound;
  const auto level = static_cast<uint8_t>(4 * ear + mic);
  const auto standing = static_cast<uint8_t>(4 * m.ear_out + m.mic_out);
  m.ear_out = ear;
  m.mic_out = mic;
  if (level == standing) return;
  if (s.beeper_count == SOUND_EVENTS) {
    mix_slots(m, unfinished_slot(m));
    // Left are the writes of the slot now playing, a dozen at most: the list never stays full.
    if (s.beeper_count == SOUND_EVENTS) return;
  }
  s.beeper[s.beeper_count++] = {m.cpu.t, level, standing};
}

void sound_ay_write(Machine& m, int32_t began, uint8_t value) {
  SoundState& s = m.sound;
  const int reg = m.ay.ay_selected & 15;
  if (s.ay_count == SOUND_EVENTS) {
    mix_slots(m, unfinished_slot(m));
    if (s.ay_count == SOUND_EVENTS) return;  // as for the beeper: cannot stay full
  }
  // Writes stay in the order they were made, so their times never go back.
  if (s.ay_count > 0) began = std::max(began, s.ay[s.ay_count - 1].t);
  s.ay[s.ay_count++] = {began, static_cast<uint8_t>(reg), value, m.ay.ay_regs[reg]};
  m.ay.ay_regs[reg] = value;
}

void sound_frame_start(Machine& m, bool making) { m.sound.making = making; }

void sound_mix_until(Machine& m, int32_t t, int16_t* samples) {
  mix_slots(m, std::min(SAMPLES_PER_FRAME - 1, slot_at(model_timing(m.model), t)));
  copy_made(m.sound, samples);
}

void sound_frame_end(Machine& m, int16_t* samples) {
  SoundState& s = m.sound;
  mix_slots(m, SAMPLES_PER_FRAME);
  copy_made(s, samples);
  // Writes by the instruction that ran past the frame's end belong to the next frame.
  const int32_t frame_cycles = model_timing(m.model).frame_cycles;
  for (int i = 0; i < s.beeper_count; ++i) s.beeper[i].t -= frame_cycles;
  s.slot = 0;
}

void sound_reset(Machine& m) {
  m.sound.beeper_count = 0;
  m.sound.ay_count = 0;
}
