// The AY-3-8912 generator: register file, tone, noise, the sixteen envelope shapes and the
// output levels.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "sound/ay.h"
#include "test_support.h"

namespace {

constexpr int32_t FULL = 255 * 29;  // one channel at level 15

class Ay : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_machine();
    ay_reset(machine.ay);
  }
  static void set(int reg, uint8_t value) {
    ay_select(machine.ay, static_cast<uint8_t>(reg));
    ay_write(machine.ay, value);
  }
  static std::vector<int32_t> samples(int count) {
    std::vector<int32_t> out(count);
    for (int32_t& s : out) s = ay_sample(machine.ay);
    return out;
  }
};

TEST_F(Ay, ResetClearsRegistersAndGeneratorAndIsSilent) {
  for (int r = 0; r < 16; ++r) set(r, 0x5A);
  set(13, 0x0D);
  samples(10);
  ay_reset(machine.ay);
  for (int r = 0; r < 16; ++r) {
    ay_select(machine.ay, static_cast<uint8_t>(r));
    EXPECT_EQ(ay_read(machine.ay), r == 7 ? 0xFF : 0x00) << "R" << r;
  }
  const AyGenerator& g = machine.ay.gen;
  EXPECT_EQ(g.noise_shift, 0);
  EXPECT_EQ(g.env_level, 0);
  EXPECT_EQ(g.env_step, 0);
  EXPECT_EQ(g.tone_out[0] | g.tone_out[1] | g.tone_out[2], 0);
  EXPECT_EQ(ay_sample(machine.ay), 0);
}

TEST_F(Ay, RegistersReadBackWholeBytesAndSelectUsesLowFourBits) {
  for (int r = 0; r < 16; ++r) set(r, static_cast<uint8_t>(0xF0 | r));
  for (int r = 0; r < 16; ++r) {
    ay_select(machine.ay, static_cast<uint8_t>(r));
    EXPECT_EQ(ay_read(machine.ay), 0xF0 | r) << "R" << r;
  }
  ay_select(machine.ay, 0x13);
  EXPECT_EQ(machine.ay.ay_selected, 3);
  EXPECT_EQ(ay_read(machine.ay), 0xF3);
  ay_select(machine.ay, 0xFF);
  ay_write(machine.ay, 0x42);
  ay_select(machine.ay, 15);
  EXPECT_EQ(ay_read(machine.ay), 0x42);
}

TEST_F(Ay, FixedAmplitudeWithBothInputsOffIsConstant) {
  set(8, 15);  // R7 is 0xFF after reset: every input off, so channel A is always on
  for (int32_t s : samples(50)) ASSERT_EQ(s, FULL);
  set(9, 0x1F);  // envelope-driven, envelope level 0 after reset
  set(10, 15);
  for (int32_t s : samples(50)) ASSERT_EQ(s, 2 * FULL);
}

TEST_F(Ay, TonePeriodZeroTogglesEveryStep) {
  set(7, 0xFE);  // only channel A's tone
  set(8, 15);
  const std::vector<int32_t> s = samples(20);
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], i % 2 ? 3169 : 4225) << "sample " << i;
}

TEST_F(Ay, TonePeriodUsesTwelveBitsAndSetsThePitch) {
  auto rising_edges = [](const std::vector<int32_t>& s, std::vector<size_t>& at) {
    for (size_t i = 1; i < s.size(); ++i)
      if (s[i - 1] < FULL / 2 && s[i] >= FULL / 2) at.push_back(i);
  };
  struct Case {
    uint8_t coarse, fine;
    int period;
  };
  const Case cases[] = {{0x00, 100, 100}, {0xF1, 0x00, 256}, {0x03, 0xE8, 1000}};
  for (const Case& c : cases) {
    ay_reset(machine.ay);
    set(7, 0xFD);  // only channel B's tone
    set(9, 15);
    set(2, c.fine);
    set(3, c.coarse);
    std::vector<size_t> edges;
    rising_edges(samples(4 * 31200), edges);
    ASSERT_GE(edges.size(), 2u);
    const double hz = 31200.0 * static_cast<double>(edges.size() - 1) /
                      static_cast<double>(edges.back() - edges.front());
    const double expected = 218400.0 / (2.0 * (c.period + 1));
    EXPECT_NEAR(hz, expected, expected * 0.002) << "period " << c.period;
  }
}

TEST_F(Ay, NoisePeriodZeroRunsLikeOneAndTwoRunsAtHalfRate) {
  auto run = [&](uint8_t period, int count) {
    ay_reset(machine.ay);
    set(7, 0xF7);  // only channel A's noise
    set(8, 15);
    set(6, period);
    std::vector<int32_t> out = samples(count);
    out.push_back(machine.ay.gen.noise_shift);
    return out;
  };
  const std::vector<int32_t> zero = run(0, 500);
  const std::vector<int32_t> one = run(1, 500);
  EXPECT_EQ(zero, one);
  EXPECT_EQ(run(0x21, 500), one) << "only the low five bits count";
  int changes = 0;
  for (size_t i = 1; i < 500; ++i) changes += one[i] != one[i - 1];
  EXPECT_GT(changes, 100) << "noise output should vary";

  EXPECT_EQ(run(2, 1000).back(), one.back()) << "period 2 needs twice the steps";

  // From the all-zero reset value the feedback enters at the first shift.
  run(7, 1);
  EXPECT_EQ(machine.ay.gen.noise_shift, 0x14000);
}

TEST_F(Ay, NoiseRegisterCyclesThroughItsSequence) {
  // With feedback from bits 16 and 14 entering while bit 0 is 0, the register runs through a
  // cycle of 114681 = 7 x 16383 states, so at sample boundaries (7 shifts each at noise
  // period 1) it repeats every 16383 samples and never sooner.
  set(6, 1);
  ay_sample(machine.ay);
  const int32_t start = machine.ay.gen.noise_shift;
  int ones = 0;
  for (int i = 1; i < 16383; ++i) {
    ay_sample(machine.ay);
    ASSERT_NE(machine.ay.gen.noise_shift, start) << "repeated after " << i << " samples";
    ASSERT_EQ(machine.ay.gen.noise_shift & ~0x1FFFF, 0) << "17 bits only";
    ones += machine.ay.gen.noise_shift & 1;
  }
  ay_sample(machine.ay);
  EXPECT_EQ(machine.ay.gen.noise_shift, start);
  EXPECT_NEAR(ones, 16383 / 2, 600) << "the output bit is high about half the time";
}

TEST_F(Ay, EnvelopePeriodZeroClimbsOneLevelPerStep) {
  set(8, 0x10);
  set(13, 13);
  EXPECT_EQ(ay_sample(machine.ay), (3 + 5 + 7 + 10 + 15 + 21 + 34) * 29 / 7);  // 393
  EXPECT_EQ(ay_sample(machine.ay), (41 + 65 + 91 + 114 + 144 + 181 + 216) * 29 / 7);
  for (int32_t s : samples(20)) ASSERT_EQ(s, FULL) << "held at 15";

  set(13, 13);  // the same value again still restarts the envelope
  EXPECT_EQ(ay_sample(machine.ay), 393);
}

// Levels the envelope takes after a write of R13: the start level, then one per envelope step.
std::vector<int> shape_levels(int shape, size_t count) {
  std::vector<int> out;
  auto down = [&] { for (int l = 15; l >= 0; --l) out.push_back(l); };
  auto up = [&] { for (int l = 0; l <= 15; ++l) out.push_back(l); };
  auto hold = [&](int level) { while (out.size() < count) out.push_back(level); };
  while (out.size() < count) {
    switch (shape) {
      case 0: case 1: case 2: case 3: case 9: down(); hold(0); break;
      case 4: case 5: case 6: case 7: case 15: up(); hold(0); break;
      case 8: down(); break;
      case 10: down(); up(); break;  // each end level lasts two steps
      case 11: down(); hold(15); break;
      case 12: up(); break;
      case 13: up(); hold(15); break;
      case 14: up(); down(); break;
    }
  }
  out.resize(count);
  return out;
}

TEST_F(Ay, AllSixteenEnvelopeShapes) {
  static const int32_t volume[16] = {0, 3, 5, 7, 10, 15, 21, 34, 41, 65, 91, 114, 144, 181, 216, 255};
  for (int shape = 0; shape < 16; ++shape) {
    ay_reset(machine.ay);
    set(8, 0x10);  // channel A follows the envelope, every input off: always on
    set(11, 7);    // an envelope step every 14 generator steps, i.e. every second sample
    set(12, 0);
    set(13, static_cast<uint8_t>(shape));
    const std::vector<int> expected = shape_levels(shape, 70);
    // The step falls on the last generator step of every odd sample, so every even sample
    // is played wholly at one level.
    for (size_t k = 0; k < expected.size(); ++k) {
      const int32_t whole = ay_sample(machine.ay);
      ay_sample(machine.ay);
      ASSERT_EQ(whole, volume[expected[k]] * 29) << "shape " << shape << " envelope step " << k;
    }
  }
}

TEST_F(Ay, EnvelopePeriodUsesBothRegisters) {
  set(8, 0x10);
  set(11, 0x00);
  set(12, 0x01);  // period 256: a step every 512 generator steps
  set(13, 0x0D);
  int32_t last = -1;
  int changes = 0, sample_of_first_change = -1;
  for (int i = 0; i < 2000; ++i) {
    const int32_t s = ay_sample(machine.ay);
    if (last >= 0 && s != last) {
      if (changes == 0) sample_of_first_change = i;
      ++changes;
    }
    last = s;
  }
  EXPECT_EQ(sample_of_first_change, 512 / 7);  // the step lands in sample 73 (steps 512..518)
  EXPECT_GT(changes, 10);
}

}  // namespace
