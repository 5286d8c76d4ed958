// A tune on all three AY channels: tone periods, noise, mixer, fixed and enveloped volumes and
// envelope shapes changed at irregular times over 500 frames by a small Z80 player reading a
// table, on both models. The samples must be exactly those the chip model has always given:
// each model's 312,000 samples are checked against a hash recorded from the generator stepped
// one tick at a time in sample slots that the processor ran up to one by one, every register
// write taking effect from the sample in which its OUT instruction began. The player runs in
// memory the ULA does not share, where an OUT's start is known exactly from its own timing.
// Also, tick by tick against stepping from change to change, on a table of register sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "sound/ay.h"
#include "sound/beeper.h"
#include "test_support.h"

namespace {

constexpr int FRAMES = 500;

// The player: entries of (register, value, delay) from the table at table_at, an entry with
// register 0xFF starting the table again. The select goes out with OUT (C),A and the write with
// OUT (C),A, or for the odd registers OUTI from the table; a delay of 0 goes straight on to
// the next entry, so writes also come in bursts, as a music player's do.
std::vector<uint8_t> player(uint16_t table_at) {
  const uint8_t lo = static_cast<uint8_t>(table_at), hi = static_cast<uint8_t>(table_at >> 8);
  return {
      0xF3,                    // DI
      0x21, lo, hi,            // restart: LD HL,table
      0x0E, 0xFD,              // LD C,0xFD
      0x7E,                    // loop: LD A,(HL)
      0x23,                    // INC HL
      0xFE, 0xFF,              // CP 0xFF
      0x28, 0xF5,              // JR Z,restart
      0x06, 0xFF,              // LD B,0xFF
      0xED, 0x79,              // OUT (C),A: select
      0xCB, 0x47,              // BIT 0,A
      0x06, 0xC0,              // LD B,0xC0: OUTI counts B down to 0xBF first
      0x20, 0x08,              // JR NZ,by_outi
      0x06, 0xBF,              // LD B,0xBF
      0x7E,                    // LD A,(HL)
      0x23,                    // INC HL
      0xED, 0x79,              // OUT (C),A: write
      0x18, 0x02,              // JR delay
      0xED, 0xA3,              // by_outi: OUTI: write (HL), HL + 1
      0x7E,                    // delay: LD A,(HL)
      0x23,                    // INC HL
      0xB7,                    // OR A
      0x28, 0xE1,              // JR Z,loop
      0x47,                    // LD B,A
      0x16, 0x08,              // outer: LD D,8
      0x15,                    // inner: DEC D
      0x20, 0xFD,              // JR NZ,inner
      0x10, 0xF9,              // DJNZ outer
      0x18, 0xD7,              // JR loop
  };
}

// Deterministic register traffic: every register of the tone, noise, mixer, volume and
// envelope set, with values that keep the envelope short enough to be heard moving.
std::vector<uint8_t> tune_table() {
  std::vector<uint8_t> table;
  uint32_t seed = 0x2545F491u;
  auto next = [&seed](uint32_t range) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed % range;
  };
  for (int entry = 0; entry < 1400; ++entry) {
    const auto reg = static_cast<uint8_t>(next(14));
    uint8_t value = 0;
    switch (reg) {
      case 1: case 3: case 5: value = static_cast<uint8_t>(next(4)); break;  // tone coarse
      case 6: value = static_cast<uint8_t>(next(32)); break;                  // noise period
      case 7: value = static_cast<uint8_t>(0xC0 | next(64)); break;           // mixer
      case 8: case 9: case 10:                                                 // volume or envelope
        value = static_cast<uint8_t>(next(4) == 0 ? 0x10 : next(16));
        break;
      case 11: value = static_cast<uint8_t>(next(40)); break;  // envelope period, fine
      case 12: value = 0; break;
      case 13: value = static_cast<uint8_t>(next(16)); break;  // shape: restarts the envelope
      default: value = static_cast<uint8_t>(next(256)); break;  // tone fine
    }
    table.push_back(reg);
    table.push_back(value);
    table.push_back(static_cast<uint8_t>(next(3) == 0 ? 0 : 1 + next(255)));
  }
  table.push_back(0xFF);
  return table;
}

uint64_t fnv1a(const std::vector<int16_t>& samples) {
  uint64_t h = 1469598103934665603ull;
  for (int16_t s : samples) {
    h = (h ^ static_cast<uint16_t>(s)) * 1099511628211ull;
  }
  return h;
}

struct TuneCase {
  Model model;
  uint16_t code_at;
  uint16_t table_at;
  uint64_t expected;
};

TEST(AyTune, SamplesOverFiveHundredFramesAreThoseOfTheTickByTickGenerator) {
  const TuneCase cases[] = {
      {Model::Spectrum48, 0x8000, 0x9000, 0xdb040bba0aaa5a5cull},
      {Model::Spectrum128, 0x8000, 0x9000, 0xa058b97d7b0d49f6ull},
  };
  const std::vector<uint8_t> table = tune_table();
  for (const TuneCase& c : cases) {
    clear_machine();
    machine_set_model(machine, c.model);
    cpu_reset(machine);
    ay_reset(machine.ay);
    const std::vector<uint8_t> code = player(c.table_at);
    std::copy(code.begin(), code.end(), machine.memory + c.code_at);
    std::copy(table.begin(), table.end(), machine.memory + c.table_at);
    machine.cpu.pc = c.code_at;
    machine.cpu.sp = 0xFFF0;
    std::vector<int16_t> all;
    int16_t samples[SAMPLES_PER_FRAME];
    for (int frame = 0; frame < FRAMES; ++frame) {
      run_frame(machine, 1, samples);
      all.insert(all.end(), samples, samples + SAMPLES_PER_FRAME);
    }
    const std::set<int16_t> levels(all.begin(), all.end());
    EXPECT_GT(levels.size(), 200u) << "the tune moves through many mixes of the three channels";
    EXPECT_EQ(fnv1a(all), c.expected) << "model " << static_cast<int>(c.model) << " player at " << c.code_at;
  }
}

// ay_run's sums against ay_sample's tick by tick, from the same start, over sample lengths of
// 1 to 40 steps, on register sets that exercise each part: short and long tone periods (0 and 1
// included), noise at every rate, each envelope shape at periods 0, 1 and 3, channels with
// both inputs off at fixed and enveloped levels, and a silent chip whose counters still move.
TEST(AyTune, SteppingFromChangeToChangeGivesTheTickByTickSums) {
  struct RegisterSet {
    const char* name;
    uint8_t regs[14];
  };
  const RegisterSet sets[] = {
      {"tones", {0x40, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x38, 15, 9, 4, 0, 0, 0}},
      {"noise fast", {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x00, 0x00, 15, 12, 7, 0, 0, 0}},
      {"noise slow", {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x1F, 0x31, 13, 15, 11, 0, 0, 0}},
      {"saw", {0x05, 0x00, 0x07, 0x00, 0x09, 0x00, 0x03, 0x3F, 0x10, 0x10, 0x10, 0x01, 0, 0x08}},
      {"triangle", {0x05, 0x00, 0x07, 0x00, 0x09, 0x00, 0x03, 0x2A, 0x10, 9, 0x10, 0x03, 0, 0x0E}},
      {"hold high", {0x05, 0x00, 0x07, 0x00, 0x09, 0x00, 0x03, 0x38, 0x10, 0x10, 0x10, 0x00, 0, 0x0D}},
      {"one shot", {0x02, 0x01, 0x07, 0x00, 0x09, 0x00, 0x03, 0x00, 0x10, 6, 0x10, 0x01, 0, 0x00}},
      {"alternate hold", {0x02, 0x01, 0x07, 0x00, 0x09, 0x00, 0x03, 0x3F, 0x10, 0x10, 0x10, 0x03, 0, 0x0B}},
      {"silent", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"inputs off", {0x33, 0x00, 0x07, 0x00, 0x09, 0x00, 0x03, 0x3F, 7, 0x10, 0, 0x02, 0, 0x0A}},
  };
  for (const RegisterSet& set : sets) {
    AyState ticked{};
    ay_reset(ticked);
    for (int r = 0; r < 14; ++r) {
      ay_select(ticked, static_cast<uint8_t>(r));
      ay_write(ticked, set.regs[r]);
    }
    AyState stepped = ticked;
    for (int sample = 0; sample < 400; ++sample) {
      const int steps = 1 + (sample * 7) % 40;
      const int32_t expected = ay_sample(ticked, steps);  // the average over the steps
      ASSERT_EQ(ay_run(stepped.ay_regs, stepped.gen, steps) / steps, expected)
          << set.name << ", sample " << sample;
      ASSERT_EQ(stepped.gen, ticked.gen) << set.name << ", sample " << sample;
    }
    // Moving on without looking at the output leaves the counters where ticking would, over
    // lengths that end saws and triangles at different points of their cycles.
    for (int steps : {12345, 1000, 777, 4432}) {
      ay_advance(stepped.ay_regs, stepped.gen, steps);
      for (int i = 0; i < steps; ++i) ay_sample(ticked, 1);
      EXPECT_EQ(stepped.gen, ticked.gen) << set.name << ", " << steps << " steps";
    }
  }
}

}  // namespace
