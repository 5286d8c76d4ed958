// The pulse player: pilot, sync and data pulses of one block, and the pause owed between blocks,
// timed by a recorder program polling the tape input.
#include <gtest/gtest.h>

#include <vector>

#include "edge_recorder.h"
#include "machine/scheduler.h"
#include "machine/state.h"
#include "media/tape.h"

namespace {

using edge_recorder::expect_lengths;
using edge_recorder::levels;

constexpr int32_t CLOSING_PULSE = 3000;  // one more edge after the block, to time its last pulse

TEST(PulsePlayer, PlaysPilotSyncAndBitsMostSignificantFirst) {
  edge_recorder::install();
  const uint8_t data[] = {0xA5, 0x1E};
  const TapeTimings timings{2168, 3, 667, 735, 855, 1710};
  tape_play_block(data, timings, 16);
  run_pulse(CLOSING_PULSE);

  const std::vector<int32_t> recorded = levels();
  // 0xA5 = 1,0,1,0,0,1,0,1 and 0x1E = 0,0,0,1,1,1,1,0: each bit is two pulses of its length.
  const std::vector<int32_t> expected{2168, 2168, 2168, 667,  735,  1710, 1710, 855,  855,  1710, 1710, 855,
                                      855,  855,  855,  1710, 1710, 855,  855,  1710, 1710, 855,  855,  855,
                                      855,  855,  855,  1710, 1710, 1710, 1710, 1710, 1710, 1710, 1710, 855, 855};
  ASSERT_EQ(recorded.size(), 1 + expected.size());
  EXPECT_LE(recorded[0], 200) << "the first pilot edge comes at once";
  expect_lengths(recorded, 1, expected);
  EXPECT_EQ(machine.tape_in, 0) << "37 edges and the closing one, from level 0";
}

TEST(PulsePlayer, StandardSetsAndNoData) {
  edge_recorder::install();
  const uint8_t flag = 0;
  tape_play_block(&flag, TAPE_HEADER_TIMINGS, 0);
  run_pulse(CLOSING_PULSE);
  std::vector<int32_t> recorded = levels();
  ASSERT_EQ(recorded.size(), 1u + 8063 + 2);
  for (int i = 1; i <= 8063; ++i) ASSERT_NEAR(recorded[i], 2168, edge_recorder::TOLERANCE) << i;
  expect_lengths(recorded, 8064, {667, 735});

  EXPECT_EQ(TAPE_DATA_TIMINGS.pilot_count, 3223);
  EXPECT_EQ(TAPE_DATA_TIMINGS.pilot_length, TAPE_HEADER_TIMINGS.pilot_length);
}

TEST(PulsePlayer, ZeroLengthPilotAndSyncAreSkippedAndPartialBytesPlayTopBits) {
  edge_recorder::install();
  const uint8_t data[] = {0xC1};
  tape_play_block(data, TapeTimings{2168, 0, 0, 0, 855, 1710}, 3);  // only 1, 1, 0
  run_pulse(CLOSING_PULSE);
  const std::vector<int32_t> recorded = levels();
  ASSERT_EQ(recorded.size(), 7u);
  expect_lengths(recorded, 1, {1710, 1710, 1710, 1710, 855, 855});
}

TEST(PulsePlayer, LaterPauseReplacesPendingOneAndStartsAtLevelZero) {
  edge_recorder::install();
  const TapeTimings one_pilot_pulse{2168, 1, 0, 0, 855, 1710};
  tape_play_block(nullptr, one_pilot_pulse, 0);  // leaves tape_in at 1
  ASSERT_EQ(machine.tape_in, 1);
  tape_set_pause(1000);
  tape_set_pause(2500);
  EXPECT_EQ(machine.media.tape_pause_pending, 2500 * 3500);
  tape_play_block(nullptr, TapeTimings{2168, 2, 0, 0, 855, 1710}, 0);
  EXPECT_EQ(machine.media.tape_pause_pending, 0);
  run_pulse(CLOSING_PULSE);

  const std::vector<int32_t> recorded = levels();
  // edge up, the pilot pulse, edge down into the pause, 8750000 T-states low, the next pilot
  // pulses (the first going up again).
  ASSERT_EQ(recorded.size(), 5u);
  expect_lengths(recorded, 1, {2168, 8750000, 2168, 2168});
}

TEST(PulsePlayer, PauseAtLevelZeroHasNoEdgeAtItsStart) {
  edge_recorder::install();
  tape_play_block(nullptr, TapeTimings{2168, 2, 0, 0, 855, 1710}, 0);  // back at level 0
  ASSERT_EQ(machine.tape_in, 0);
  tape_set_pause(100);
  tape_play_block(nullptr, TapeTimings{1000, 1, 0, 0, 855, 1710}, 0);
  EXPECT_EQ(machine.tape_in, 1) << "after the pause the first pilot pulse goes up";
  run_pulse(CLOSING_PULSE);
  const std::vector<int32_t> recorded = levels();
  ASSERT_EQ(recorded.size(), 4u);
  expect_lengths(recorded, 1, {2168, 2168 + 350000, 1000});
}

TEST(PulsePlayer, PauseOfZeroOwesNothing) {
  edge_recorder::install();
  tape_play_block(nullptr, TapeTimings{2168, 1, 0, 0, 855, 1710}, 0);
  tape_set_pause(0);
  EXPECT_EQ(machine.media.tape_pause_pending, 0);
  tape_play_block(nullptr, TapeTimings{1000, 1, 0, 0, 855, 1710}, 0);
  run_pulse(CLOSING_PULSE);
  const std::vector<int32_t> recorded = levels();
  ASSERT_EQ(recorded.size(), 3u) << "no extra edge between the blocks";
  expect_lengths(recorded, 1, {2168, 1000});

  // A flush with nothing pending leaves the level alone.
  machine.tape_in = 1;
  tape_flush_pause();
  EXPECT_EQ(machine.tape_in, 1);
}

}  // namespace
