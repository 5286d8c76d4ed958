// The frame scheduler: budgets and overruns per line, samples per half line, rendering, and the
// tape's edges cutting the slices.
#include <gtest/gtest.h>

#include <algorithm>

#include "cpu/cpu_state.h"
#include "machine/scheduler.h"
#include "media/media_test_files.h"
#include "media/tape.h"
#include "test_support.h"

namespace {

constexpr uint16_t LOOP = 0x8000;

// A processor spinning on "JP 0x8000" (10 T-states a pass) with interrupts disabled: every frame
// overruns by a predictable amount, so the frame clock shows how the frame was sliced.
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
  // 69888 is 8 more than a multiple of 10: the clock after k frames has overrun by 2k mod 10, and
  // with interrupts off the jumps then run on through the 32 T-states of the interrupt.
  int16_t samples[SAMPLES_PER_FRAME + 1];
  for (int frame = 1; frame <= 6; ++frame) {
    if (frame % 2) {
      run_frame(machine, 1, nullptr);
    } else {
      std::fill_n(samples, SAMPLES_PER_FRAME + 1, int16_t{-1});
      run_frame(machine, 1, samples);
      EXPECT_TRUE(std::none_of(samples, samples + SAMPLES_PER_FRAME, [](int16_t s) { return s == -1; }));
      EXPECT_EQ(samples[SAMPLES_PER_FRAME], -1) << "exactly 624 samples";
    }
    const int32_t overrun = (2 * frame) % 10;
    EXPECT_EQ(machine.cpu.t, overrun + 10 * ((32 - overrun + 9) / 10)) << "frame " << frame;
    EXPECT_EQ(machine.frame_count, frame);
  }
}

// In memory the ULA does not share: a NOP every 4 T-states, then 8 more in the interrupt's 32.
TEST_F(Scheduler, NopsFillTheFrameExactly) {
  std::fill(machine.memory + 0x4000, machine.memory + 0x10000, 0x00);  // NOP everywhere
  machine.cpu.pc = 0x8000;
  int16_t samples[SAMPLES_PER_FRAME];
  run_frame(machine, 1, samples);
  EXPECT_EQ(machine.cpu.pc, 0x8000 + FRAME_CYCLES / 4 + 8);
  EXPECT_EQ(machine.cpu.t, 32);
}

TEST_F(Scheduler, RenderingDrawsBorderAndDisplayOnlyWhenAsked) {
  std::fill_n(machine.video.framebuffer, SCREEN_WIDTH * SCREEN_HEIGHT, 0xEE);
  machine.border_colour = 2;
  std::fill(machine.memory + 0x5800, machine.memory + 0x5B00, 0x38);  // black on white
  run_frame(machine, 1, nullptr);
  EXPECT_TRUE(std::all_of(machine.video.framebuffer, machine.video.framebuffer + SCREEN_WIDTH * SCREEN_HEIGHT,
                          [](uint8_t p) { return p == 0xEE; }));
  run_frame(machine, 0, nullptr);
  const uint8_t* fb = machine.video.framebuffer;
  EXPECT_EQ(fb[0], 2);
  EXPECT_EQ(fb[SCREEN_WIDTH * SCREEN_HEIGHT - 1], 2);
  EXPECT_EQ(fb[DISPLAY_TOP * SCREEN_WIDTH + DISPLAY_LEFT - 1], 2);
  EXPECT_EQ(fb[DISPLAY_TOP * SCREEN_WIDTH + DISPLAY_LEFT], 7) << "white paper";
  EXPECT_EQ(fb[(DISPLAY_TOP + 191) * SCREEN_WIDTH + DISPLAY_LEFT + 255], 7);
  EXPECT_EQ(fb[(DISPLAY_TOP + 191) * SCREEN_WIDTH + DISPLAY_LEFT + 256], 2);
}

TEST_F(Scheduler, RunFrameDrawsTheMachinesPictureOverWhateverWasThere) {
  std::memset(machine.video.framebuffer, 19, sizeof machine.video.framebuffer);  // help colours
  machine.border_colour = 3;
  run_frame(machine, 0, nullptr);
  EXPECT_EQ(machine.video.framebuffer[0], 3) << "the top border row";
  EXPECT_EQ(machine.video.framebuffer[SCREEN_WIDTH * SCREEN_HEIGHT - 1], 3) << "the bottom border row";
}

// A playing tape cuts the slices at its edges, but the frame keeps its length: NOPs run exactly
// a frame's worth, the edges come where the tape puts them, and the tone's level is what the
// port shows at the end.
TEST_F(Scheduler, TapeEdgesCutSlicesWithoutChangingTheFrame) {
  Bytes tone{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20, 0x12};
  append_u16(tone, 1001);  // pulses that fall inside lines and half lines
  append_u16(tone, 50);
  for (int16_t* samples : {static_cast<int16_t*>(nullptr), app.audio.slots[0].samples}) {
    clear_machine();
    std::fill(machine.memory + 0x4000, machine.memory + 0x10000, 0x00);
    machine.cpu.pc = 0x8000;
    machine.ear_out = 1;  // bit 6 rests at 1 once the deck stops, so the last pulse needs closing
    tape_insert(machine, tone, true);
    tape_play(machine);
    run_frame(machine, 1, samples);
    EXPECT_EQ(machine.cpu.pc, 0x8000 + FRAME_CYCLES / 4 + 8);
    EXPECT_EQ(machine.cpu.t, 32);
    EXPECT_EQ(machine.deck.played_cycles, 50 * 1001 + TAPE_CLOSING_PULSE) << "50 flips end low: closed";
    EXPECT_FALSE(tape_playing(machine));
    EXPECT_EQ(machine.tape_in, 0);
  }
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
    run_frame(machine, 1, with_samples ? samples : nullptr);
    EXPECT_EQ(machine.pc_watch.hit, 1) << with_samples;
    EXPECT_EQ(machine.cpu.pc, TARGET) << with_samples;
    EXPECT_EQ(machine.cpu.af >> 8, 0) << "the watched instruction has not run";
    EXPECT_EQ(machine.frame_count, 0) << "the frame is left unfinished";
    // Disarmed, the machine goes on from there.
    machine.pc_watch = PcWatch{};
    run_frame(machine, 1, nullptr);
    EXPECT_EQ(machine.cpu.af >> 8, 0x55);
    EXPECT_EQ(machine.frame_count, 1);
  }
}

TEST_F(Scheduler, AWatchNeverReachedChangesNothing) {
  run_frame(machine, 1, nullptr);
  const CpuState plain = machine.cpu;
  const int32_t plain_clock = machine.cpu.t;
  SetUp();
  machine.pc_watch = PcWatch{1, 0, 0x9000};
  run_frame(machine, 1, nullptr);
  EXPECT_EQ(machine.pc_watch.hit, 0);
  EXPECT_EQ(machine.cpu.pc, plain.pc);
  EXPECT_EQ(machine.cpu.t, plain_clock);
  EXPECT_EQ(machine.frame_count, 1);
}

}  // namespace
