// The beeper's part of each sample is its level averaged over the sample's T-states, so a
// pulse-width pattern much faster than the sample rate gives a steady level in proportion to its
// duty cycle, and a slow square wave gives full levels with one in-between sample at each edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "sound/beeper.h"
#include "test_support.h"

namespace {

constexpr uint16_t PROGRAM = 0x8000;
// Both writes leave bit 3 clear, so MIC stays on underneath: 2,000 with EAR off, 10,000 on.
constexpr int16_t EAR_OFF = 2000;
constexpr int16_t EAR_ON = 10000;
// Slots 0..127 of the 48K's frame end before the ULA first holds the processor up, so the
// program's own timing is exact there.
constexpr int UNSHARED_SLOTS = 128;

// DI; LD BC,0x10FE; then a loop: OUT (C),B (EAR on), on_nops NOPs, OUT (C),0 (EAR off),
// off_nops NOPs, JR back. EAR is on for 12 + 4 x on_nops T-states of every
// 36 + 4 x (on_nops + off_nops) (a long loop jumps back with JP instead).
std::vector<int16_t> third_frame(int on_nops, int off_nops) {
  clear_machine();
  cpu_reset(machine);
  std::vector<uint8_t> code = {0xF3, 0x01, 0xFE, 0x10, 0xED, 0x41};
  code.insert(code.end(), static_cast<size_t>(on_nops), 0x00);
  code.insert(code.end(), {0xED, 0x71});
  code.insert(code.end(), static_cast<size_t>(off_nops), 0x00);
  const int back = 2 + on_nops + 2 + off_nops + 2;
  if (back <= 128)
    code.insert(code.end(), {0x18, static_cast<uint8_t>(-back)});  // JR
  else
    code.insert(code.end(), {0xC3, 0x04, PROGRAM >> 8});  // JP (10 T-states)
  std::copy(code.begin(), code.end(), machine.memory + PROGRAM);
  machine.cpu.pc = PROGRAM;
  std::vector<int16_t> samples(SAMPLES_PER_FRAME);
  for (int frame = 0; frame < 3; ++frame) run_frame(machine, 1, samples.data());
  return samples;
}

TEST(BeeperAverage, PulseWidthPatternsGiveTheirDutyCycleOfFullScale) {
  struct Case {
    int on_nops, off_nops;
    int16_t lowest, highest;  // each sample's range: the pulses a slot holds
    int16_t mean;
  };
  const Case cases[] = {
      // 28 T-states on in 112: every slot holds exactly one pulse's worth, a quarter of EAR.
      {4, 15, 4000, 4000, 4000},
      // 12 on in 48: a slot holds 24 to 36 T-states of EAR, a quarter on average.
      {0, 3, 3714, 4572, 4000},
      // 28 on in 56: half.
      {4, 1, 6000, 6000, 6000},
  };
  for (const Case& c : cases) {
    const std::vector<int16_t> samples = third_frame(c.on_nops, c.off_nops);
    int64_t sum = 0;
    for (int i = 0; i < UNSHARED_SLOTS; ++i) {
      EXPECT_GE(samples[i], c.lowest) << "on " << c.on_nops << ", sample " << i;
      EXPECT_LE(samples[i], c.highest) << "on " << c.on_nops << ", sample " << i;
      sum += samples[i];
    }
    EXPECT_NEAR(static_cast<double>(sum) / UNSHARED_SLOTS, c.mean, 25) << "on " << c.on_nops;
  }
}

TEST(BeeperAverage, SlowSquareWaveKeepsFullLevelsWithOneInBetweenSampleAtEachEdge) {
  // 1,212 T-states on, 1,234 off: edges at every phase of the 112-T-state slots.
  const std::vector<int16_t> samples = third_frame(300, 300);
  int edges = 0;
  for (int i = 1; i + 1 < UNSHARED_SLOTS; ++i) {
    const int16_t s = samples[i];
    if (s == EAR_OFF || s == EAR_ON) continue;
    ++edges;
    ASSERT_GT(s, EAR_OFF);
    ASSERT_LT(s, EAR_ON);
    // The slot the edge falls in sits between the two full levels.
    EXPECT_TRUE((samples[i - 1] == EAR_OFF && samples[i + 1] == EAR_ON) ||
                (samples[i - 1] == EAR_ON && samples[i + 1] == EAR_OFF))
        << "sample " << i;
  }
  EXPECT_GE(edges, 8) << "the wave turns about every 11 slots";
}

}  // namespace
