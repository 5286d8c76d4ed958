// The sound path end to end: a Z80 program that plays a tone on the AY through its ports, run
// frame by frame the way the frame timer runs it, into the headless wave device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "platform/headless/headless.h"
#include "machine/scheduler.h"
#include "machine/machine.h"
#include "shell/audio_queue.h"
#include "sound/ay.h"
#include "test_support.h"

namespace {

constexpr uint16_t PROGRAM = 0x8000;

// DI; then for each (register, value): LD B,0xFF / LD A,reg / OUT (C),A / LD B,0xBF /
// LD A,value / OUT (C),A with C = 0xFD; then JR to itself.
std::vector<uint8_t> ay_program(const std::vector<std::pair<uint8_t, uint8_t>>& writes) {
  std::vector<uint8_t> code = {0xF3, 0x0E, 0xFD};  // DI; LD C,0xFD
  for (auto [reg, value] : writes) {
    const uint8_t select_and_write[] = {0x06, 0xFF, 0x3E, reg,   0xED, 0x79,
                                        0x06, 0xBF, 0x3E, value, 0xED, 0x79};
    code.insert(code.end(), std::begin(select_and_write), std::end(select_and_write));
  }
  code.insert(code.end(), {0x18, 0xFE});  // JR $
  return code;
}

class AyProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_audio_reset();
    clear_machine();
    ay_reset(machine.ay);
    cpu_reset(machine);
    machine.cpu.pc = PROGRAM;
    machine.cpu.sp = 0xFFF0;
  }
  void TearDown() override {
    audio_close();
    headless_audio_reset();
  }
  static void load(const std::vector<uint8_t>& code) {
    std::copy(code.begin(), code.end(), machine.memory + PROGRAM);
  }
  // Frames as the frame timer runs them: lowest free slot, a frame with its buffer, queue it.
  static void run_timed_frames(int count) {
    for (int i = 0; i < count; ++i) {
      const int index = audio_find_free();
      run_frame(machine, 0, index >= 0 ? app.audio.slots[index].samples : nullptr);
      audio_submit(index);
    }
  }
};

// Frequency from the first and last rising edge through the middle of the square wave.
double measured_frequency(const std::vector<int16_t>& samples, int16_t low, int16_t high) {
  const int16_t middle = static_cast<int16_t>((low + high) / 2);
  size_t first = 0, last = 0, edges = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < middle && samples[i] >= middle) {
      if (edges++ == 0) first = i;
      last = i;
    }
  if (edges < 2) return 0;
  return SAMPLE_RATE * static_cast<double>(edges - 1) / static_cast<double>(last - first);
}

TEST_F(AyProgram, ToneProgrammedThroughThePortsHasThePeriodsPitch) {
  for (int period : {100, 300, 1234}) {
    SetUp();
    load(ay_program({{0, static_cast<uint8_t>(period & 0xFF)},
                     {1, static_cast<uint8_t>(period >> 8)},
                     {7, 0xFE},  // channel A's tone only
                     {8, 15}}));
    headless_audio_set_auto_return(true);
    audio_open();
    run_timed_frames(250);  // five seconds
    const std::vector<int16_t> samples = headless_audio_recording();
    ASSERT_EQ(samples.size(), 250u * SAMPLES_PER_FRAME);
    EXPECT_TRUE(headless_audio_faults().empty());

    const double expected = 218400.0 / (2.0 * (period + 1));
    const double hz = measured_frequency(samples, 0, 255 * 29);
    EXPECT_NEAR(hz, expected, expected * 0.001) << "period " << period;
    std::printf("period %d: measured %.3f Hz, expected %.3f Hz\n", period, hz, expected);
    audio_close();
    headless_audio_reset();
  }
}

TEST_F(AyProgram, FramesWithoutFreeSlotRunSilentlyAndQueueNothing) {
  load(ay_program({{0, 100}, {7, 0xFE}, {8, 15}}));
  audio_open();  // a device that never hands anything back
  run_timed_frames(AUDIO_SLOTS);
  EXPECT_EQ(audio_find_free(), -1);
  const size_t calls = headless_audio_calls().size();
  const AyGenerator before = machine.ay.gen;
  const uint8_t frame_count = machine.frame_count;

  run_timed_frames(2);
  EXPECT_EQ(machine.frame_count, static_cast<uint8_t>(frame_count + 2)) << "the machine runs on";
  EXPECT_EQ(headless_audio_calls().size(), calls) << "nothing queued";
  EXPECT_EQ(headless_audio_recording().size(), 8u * SAMPLES_PER_FRAME);
  EXPECT_EQ(std::memcmp(&before, &machine.ay.gen, sizeof before), 0)
      << "the AY stands still in frames without samples";

  headless_audio_complete(1);  // slot 0 back: the next frame has sound again
  run_timed_frames(1);
  EXPECT_EQ(headless_audio_recording().size(), 9u * SAMPLES_PER_FRAME);
}

}  // namespace
