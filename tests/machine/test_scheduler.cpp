// The frame scheduler: budgets and overruns per line, samples per half line, rendering, and the
// pulse-by-pulse running of tape loading with interrupts at frame ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "cpu/cpu_state.h"
#include "machine/scheduler.h"
#include "test_support.h"

namespace {

constexpr uint16_t LOOP = 0x8000;

// A processor spinning on "JP 0x8000" (10 T-states a pass) with interrupts disabled: every budget
// overruns by a predictable amount, so the carried leftover shows how the frame was sliced.
class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_machine();
    machine.memory[LOOP] = 0xC3;
    machine.memory[LOOP + 1] = LOOP & 0xFF;
    machine.memory[LOOP + 2] = LOOP >> 8;
    machine.cpu.pc = LOOP;
    machine.cpu.sp = 0xF000;
  }
};

TEST_F(Scheduler, OverrunsArePaidBackSoTheFrameKeepsItsLength) {
  // 69888 is 8 more than a multiple of 10: the leftover after k frames is -(2k mod 10).
  int16_t samples[SAMPLES_PER_FRAME + 1];
  for (int frame = 1; frame <= 6; ++frame) {
    if (frame % 2) {
      run_frame(1, nullptr);
    } else {
      std::fill_n(samples, SAMPLES_PER_FRAME + 1, int16_t{-1});
      run_frame(1, samples);
      EXPECT_TRUE(std::none_of(samples, samples + SAMPLES_PER_FRAME, [](int16_t s) { return s == -1; }));
      EXPECT_EQ(samples[SAMPLES_PER_FRAME], -1) << "exactly 624 samples";
    }
    EXPECT_EQ(machine.cycle_carry, -((2 * frame) % 10)) << "frame " << frame;
    EXPECT_EQ(machine.frame_count, frame);
    EXPECT_EQ(machine.frame_cycles_left, FRAME_CYCLES);
    EXPECT_EQ(machine.border_fill_row, 0);
  }
}

TEST_F(Scheduler, NopsFillTheFrameExactly) {
  std::fill(machine.memory + 0x4000, machine.memory + 0x10000, 0x00);  // NOP everywhere
  machine.cpu.pc = 0x5000;
  int16_t samples[SAMPLES_PER_FRAME];
  run_frame(1, samples);
  EXPECT_EQ(machine.cpu.pc, 0x5000 + FRAME_CYCLES / 4);
  EXPECT_EQ(machine.cycle_carry, 0);
}

TEST_F(Scheduler, RenderingDrawsBorderAndDisplayOnlyWhenAsked) {
  std::fill_n(machine.video.framebuffer, SCREEN_WIDTH * SCREEN_HEIGHT, 0xEE);
  machine.border_colour = 2;
  std::fill(machine.memory + 0x5800, machine.memory + 0x5B00, 0x38);  // black on white
  run_frame(1, nullptr);
  EXPECT_TRUE(std::all_of(machine.video.framebuffer, machine.video.framebuffer + SCREEN_WIDTH * SCREEN_HEIGHT,
                          [](uint8_t p) { return p == 0xEE; }));
  run_frame(0, nullptr);
  const uint8_t* fb = machine.video.framebuffer;
  EXPECT_EQ(fb[0], 2);
  EXPECT_EQ(fb[SCREEN_WIDTH * SCREEN_HEIGHT - 1], 2);
  EXPECT_EQ(fb[DISPLAY_TOP * SCREEN_WIDTH + DISPLAY_LEFT - 1], 2);
  EXPECT_EQ(fb[DISPLAY_TOP * SCREEN_WIDTH + DISPLAY_LEFT], 7) << "white paper";
  EXPECT_EQ(fb[(DISPLAY_TOP + 191) * SCREEN_WIDTH + DISPLAY_LEFT + 255], 7);
  EXPECT_EQ(fb[(DISPLAY_TOP + 191) * SCREEN_WIDTH + DISPLAY_LEFT + 256], 2);
}

TEST_F(Scheduler, RunFrameTakesThePictureBackFromTheHelpScreen) {
  machine.shell.help_shown = 1;
  run_frame(1, nullptr);
  EXPECT_EQ(machine.shell.help_shown, 0);
}

TEST_F(Scheduler, NonPositivePulsesDoNothing) {
  machine.frame_cycles_left = 5000;
  for (int32_t cycles : {0, -5, -70000}) {
    run_pulse(cycles);
    EXPECT_EQ(machine.tape_in, 0);
    EXPECT_EQ(machine.frame_cycles_left, 5000);
    EXPECT_EQ(machine.cpu.pc, LOOP);
  }
}

TEST_F(Scheduler, PulseCrossingAFrameEndIsSplitAtTheInterrupt) {
  machine.frame_cycles_left = 400;
  run_pulse(1000);
  EXPECT_EQ(machine.tape_in, 1);
  EXPECT_EQ(machine.frame_count, 1);
  EXPECT_EQ(machine.frame_cycles_left, FRAME_CYCLES - 600);
  // The JP loop overran the 400 by 10 - 400 % 10 = 0 and then 600 by 0: no carry.
  EXPECT_EQ(machine.cycle_carry, 0);
}

TEST_F(Scheduler, RunToFrameEndAfterAFrameEndRunsAWholeFrame) {
  machine.frame_cycles_left = FRAME_CYCLES;
  run_pulse(RUN_TO_FRAME_END);
  EXPECT_EQ(machine.tape_in, 1) << "one flip";
  EXPECT_EQ(machine.frame_count, 1);
  EXPECT_EQ(machine.frame_cycles_left, FRAME_CYCLES);
  EXPECT_EQ(machine.cycle_carry, -2);
}

TEST_F(Scheduler, EveryTwoHundredFiftySixthFrameIsRedrawnAndPresented) {
  machine.frame_cycles_left = FRAME_CYCLES;
  machine.frame_count = 254;
  run_pulse(FRAME_CYCLES);  // to 255
  EXPECT_EQ(headless_record().presents, 0);
  run_pulse(FRAME_CYCLES);  // wraps to 0
  EXPECT_EQ(headless_record().presents, 1);
  run_pulse(FRAME_CYCLES);
  EXPECT_EQ(headless_record().presents, 1);
}

TEST_F(Scheduler, PulsesRecordTheBorderPerRow) {
  // Each chunk fills the rows from the last filled one up to the row in which it began, with the
  // colour as it stands after the chunk.
  machine.frame_cycles_left = FRAME_CYCLES;
  machine.border_colour = 1;
  run_pulse(LINE_CYCLES * 50);  // began in frame line 0, above the picture: row 0
  EXPECT_EQ(machine.video.border_lines[0], 1);
  machine.border_colour = 6;
  run_pulse(LINE_CYCLES * 100);  // began in line 50 = row 10
  machine.border_colour = 3;
  run_pulse(LINE_CYCLES * 10);  // began in line 150 = row 110
  EXPECT_EQ(machine.video.border_lines[0], 6);
  EXPECT_EQ(machine.video.border_lines[9], 6);
  EXPECT_EQ(machine.video.border_lines[10], 3);
  EXPECT_EQ(machine.video.border_lines[110], 3);
  EXPECT_EQ(machine.video.border_lines[111], 0) << "rows beyond the chunk's start wait for later chunks";
  EXPECT_EQ(machine.border_fill_row, 110);
}

}  // namespace

namespace {

// NOPs from 0x5000 with "LD A,0x55" at a watched address 12000 T-states in, inside frame 0.
TEST_F(Scheduler, AWatchedAddressStopsTheFrameBeforeItsInstruction) {
  constexpr uint16_t START = 0x5000;
  constexpr uint16_t TARGET = START + 3000;
  for (const bool with_samples : {false, true}) {
    SetUp();
    std::fill(machine.memory + START, machine.memory + 0xF000, 0x00);
    machine.memory[TARGET] = 0x3E;  // LD A,0x55
    machine.memory[TARGET + 1] = 0x55;
    machine.cpu.pc = START;
    machine.pc_watch = PcWatch{1, 0, TARGET};
    int16_t samples[SAMPLES_PER_FRAME];
    run_frame(1, with_samples ? samples : nullptr);
    EXPECT_EQ(machine.pc_watch.hit, 1) << with_samples;
    EXPECT_EQ(machine.cpu.pc, TARGET) << with_samples;
    EXPECT_EQ(machine.cpu.af >> 8, 0) << "the watched instruction has not run";
    EXPECT_EQ(machine.frame_count, 0) << "the frame is left unfinished";
    // Disarmed, the machine goes on from there.
    machine.pc_watch = PcWatch{};
    run_frame(1, nullptr);
    EXPECT_EQ(machine.cpu.af >> 8, 0x55);
    EXPECT_EQ(machine.frame_count, 1);
  }
}

TEST_F(Scheduler, AWatchNeverReachedChangesNothing) {
  run_frame(1, nullptr);
  const CpuState plain = machine.cpu;
  const int32_t plain_carry = machine.cycle_carry;
  SetUp();
  machine.pc_watch = PcWatch{1, 0, 0x9000};
  run_frame(1, nullptr);
  EXPECT_EQ(machine.pc_watch.hit, 0);
  EXPECT_EQ(machine.cpu.pc, plain.pc);
  EXPECT_EQ(machine.cycle_carry, plain_carry);
  EXPECT_EQ(machine.frame_count, 1);
}

}  // namespace
