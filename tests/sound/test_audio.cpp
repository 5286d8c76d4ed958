// The audio queue and the sample mix: the slot cycle against the headless wave device, and the
// beeper and AY levels of one sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "machine/machine.h"
#include "shell/audio_queue.h"
#include "sound/ay.h"
#include "test_support.h"

namespace {

using Op = HeadlessAudioOp;

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_audio_reset();
    clear_machine();
    ay_reset(machine.ay);
  }
  void TearDown() override {
    audio_close();
    headless_audio_reset();
  }

  static AudioHeader* header(int slot) { return &app.audio.slots[slot].header; }
  static uint32_t state(int slot) { return app.audio.slots[slot].header.user; }
  // One frame as the frame timer runs it, with the machine's part replaced by a marker.
  static int frame(int16_t marker) {
    const int index = audio_find_free();
    if (index >= 0)
      for (int16_t& s : app.audio.slots[index].samples) s = marker;
    audio_submit(index);
    return index;
  }
  static std::vector<HeadlessAudioCall> calls_since(size_t first) {
    const std::vector<HeadlessAudioCall> all = headless_audio_calls();
    return std::vector<HeadlessAudioCall>(all.begin() + static_cast<long>(first), all.end());
  }
};

TEST_F(Audio, MixAddsBeeperStepsToTheAyLevel) {
  struct Case {
    uint8_t ear, mic;
    int16_t expected;
  };
  const Case cases[] = {{0, 0, 0}, {0, 1, 2000}, {1, 0, 8000}, {1, 1, 10000}};
  for (const Case& c : cases) {
    machine.ear_out = c.ear;
    machine.mic_out = c.mic;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(audio_mix_sample(machine), c.expected);
  }
  // The loudest sample: three channels at full level on top of both beeper outputs.
  for (uint8_t reg = 8; reg <= 10; ++reg) {
    ay_select(machine.ay, reg);
    ay_write(machine.ay, 15);
  }
  EXPECT_EQ(audio_mix_sample(machine), 32185);
}

TEST_F(Audio, MixAdvancesTheAyByOneSample) {
  ay_select(machine.ay, 7);
  ay_write(machine.ay, 0xFE);
  ay_select(machine.ay, 8);
  ay_write(machine.ay, 15);
  machine.mic_out = 1;
  EXPECT_EQ(audio_mix_sample(machine), 4225 + 2000);
  EXPECT_EQ(audio_mix_sample(machine), 3169 + 2000);
}

// What the device is handed: each slot's own samples, one whole frame of them, every sample in
// its place.
TEST_F(Audio, EachWriteHandsTheDeviceOneWholeFrameOfItsSlotsSamples) {
  audio_open();
  auto sample = [](int slot, int i) { return static_cast<int16_t>(slot * 1000 + i % 997); };
  for (int f = 0; f < AUDIO_SLOTS; ++f) {
    const int index = audio_find_free();
    ASSERT_EQ(index, f);
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) app.audio.slots[index].samples[i] = sample(index, i);
    audio_submit(index);
  }
  EXPECT_TRUE(headless_audio_faults().empty()) << headless_audio_faults().front();
  const std::vector<int16_t> recorded = headless_audio_recording();
  ASSERT_EQ(recorded.size(), static_cast<size_t>(AUDIO_SLOTS * SAMPLES_PER_FRAME));
  for (int f = 0; f < AUDIO_SLOTS; ++f)
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i)
      ASSERT_EQ(recorded[f * SAMPLES_PER_FRAME + i], sample(f, i)) << "frame " << f << ", sample " << i;
}

TEST_F(Audio, SlotsCycleFreshQueuedReturned) {
  audio_open();
  const size_t after_open = headless_audio_calls().size();

  // The first eight frames take slots 0..7 in order; a fresh slot is never unprepared.
  std::vector<HeadlessAudioCall> expected;
  for (int i = 0; i < AUDIO_SLOTS; ++i) {
    EXPECT_EQ(frame(static_cast<int16_t>(i)), i);
    EXPECT_EQ(state(i), SLOT_QUEUED);
    expected.push_back({Op::prepare, header(i)});
    expected.push_back({Op::write, header(i)});
  }
  EXPECT_EQ(calls_since(after_open), expected);

  // Device behind by eight frames: the frame gets no buffer and no header changes.
  const size_t before_full = headless_audio_calls().size();
  EXPECT_EQ(frame(99), -1);
  EXPECT_EQ(headless_audio_calls().size(), before_full);
  for (int i = 0; i < AUDIO_SLOTS; ++i) EXPECT_EQ(state(i), SLOT_QUEUED);

  // The device hands back in write order, from its own thread.
  const size_t before_return = headless_audio_calls().size();
  EXPECT_EQ(headless_audio_complete_on_thread(3), 3);
  EXPECT_EQ(headless_audio_calls().size(), before_return) << "the callback calls nothing";
  EXPECT_EQ(state(0), SLOT_RETURNED);
  EXPECT_EQ(state(2), SLOT_RETURNED);
  EXPECT_EQ(state(3), SLOT_QUEUED);
  const size_t before_reuse = headless_audio_calls().size();

  // A returned slot is unprepared right before it is prepared again, not in the callback.
  EXPECT_EQ(frame(100), 0);
  const std::vector<HeadlessAudioCall> reuse = {
      {Op::unprepare, header(0)}, {Op::prepare, header(0)}, {Op::write, header(0)}};
  EXPECT_EQ(calls_since(before_reuse), reuse);
  EXPECT_EQ(state(0), SLOT_QUEUED);

  EXPECT_TRUE(headless_audio_faults().empty()) << headless_audio_faults().front();

  // Every written buffer reached the device, in order.
  const std::vector<int16_t> recorded = headless_audio_recording();
  ASSERT_EQ(recorded.size(), 9u * SAMPLES_PER_FRAME);
  for (int f = 0; f < 8; ++f) EXPECT_EQ(recorded[f * SAMPLES_PER_FRAME], f);
  EXPECT_EQ(recorded.back(), 100);
}

TEST_F(Audio, LowestFreeSlotIsTaken) {
  audio_open();
  for (int i = 0; i < AUDIO_SLOTS; ++i) frame(0);
  EXPECT_EQ(headless_audio_complete(AUDIO_SLOTS), AUDIO_SLOTS);
  for (int i : {0, 1, 3, 4, 6, 7}) audio_submit(i);
  EXPECT_EQ(audio_find_free(), 2);
  audio_submit(2);
  EXPECT_EQ(audio_find_free(), 5);
  audio_submit(5);
  EXPECT_EQ(audio_find_free(), -1);
  EXPECT_TRUE(headless_audio_faults().empty());
}

TEST_F(Audio, CompletionWithoutHeaderAndNegativeSubmitChangeNothing) {
  audio_open();
  frame(1);
  const size_t calls = headless_audio_calls().size();
  audio_done(nullptr);
  audio_submit(-1);
  EXPECT_EQ(state(0), SLOT_QUEUED);
  EXPECT_EQ(state(1), SLOT_FRESH);
  EXPECT_EQ(headless_audio_calls().size(), calls);
}

TEST_F(Audio, FailedOpenRunsEightFramesThenNone) {
  headless_audio_set_fail_open(true);
  audio_open();
  EXPECT_EQ(app.audio.device_open, 0u);
  for (int i = 0; i < AUDIO_SLOTS; ++i) EXPECT_EQ(state(i), SLOT_FRESH);
  for (int i = 0; i < AUDIO_SLOTS; ++i) EXPECT_EQ(frame(1), i);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(1), -1);
  audio_close();
  const std::vector<HeadlessAudioCall> only_open = {{Op::open, nullptr}};
  EXPECT_EQ(headless_audio_calls(), only_open) << "nothing may reach a device that never opened";
}

TEST_F(Audio, CloseClosesTheDeviceOnce) {
  audio_open();
  frame(1);
  audio_close();
  audio_close();
  EXPECT_FALSE(headless_audio_is_open());
  const std::vector<HeadlessAudioCall> calls = headless_audio_calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.op == Op::close; }), 1);
  EXPECT_TRUE(headless_audio_faults().empty());
}

// The device returns buffers on its own thread while frames are queued: every frame that found
// a slot reaches the device exactly once and in order, and the protocol is never broken.
TEST_F(Audio, DeviceThreadReturnsSlotsWhileFramesRun) {
  audio_open();
  headless_audio_start_player(50);
  std::vector<int16_t> sent;
  for (int16_t f = 1; f <= 400; ++f) {
    if (frame(f) >= 0) sent.push_back(f);
    if (f % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  headless_audio_stop_player();
  EXPECT_TRUE(headless_audio_faults().empty()) << headless_audio_faults().front();
  EXPECT_GT(sent.size(), 8u) << "the device thread should have handed slots back";
  const std::vector<int16_t> recorded = headless_audio_recording();
  ASSERT_EQ(recorded.size(), sent.size() * SAMPLES_PER_FRAME);
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(recorded[i * SAMPLES_PER_FRAME], sent[i]);
    ASSERT_EQ(recorded[i * SAMPLES_PER_FRAME + SAMPLES_PER_FRAME - 1], sent[i]);
  }
}

}  // namespace
