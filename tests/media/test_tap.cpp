// TAP tapes: walking length-prefixed blocks, the timing set and pause chosen by the flag
// byte, and files that end early.
#include <gtest/gtest.h>

#include <vector>

#include "edge_recorder.h"
#include "platform/headless/headless.h"
#include "machine/machine.h"
#include "media/tape.h"
#include "media_test_files.h"

namespace {

using edge_recorder::expect_lengths;

std::vector<int32_t> play(const Bytes& file) { return edge_recorder::play_tape(file, false); }

// Edges a standard block of n bytes makes: pilot, two syncs, two per bit.
int edges_of(const TapeTimings& timings, int n) { return timings.pilot_count + 2 + 16 * n; }

TEST(TapReader, TinyFilesPlayNothing) {
  for (const Bytes& file : {Bytes{}, Bytes{0x13}, Bytes{0x13, 0x00}}) {
    EXPECT_TRUE(play(file).empty()) << file.size() << " bytes";
    EXPECT_EQ(machine.frame_count, 0) << "the deck stopped at once";
    EXPECT_EQ(tape_take_message(machine), nullptr);
    EXPECT_EQ(machine.tape_in, 0);
  }
}

TEST(TapReader, HeaderThenDataWithPauseBetween) {
  Bytes header(19, 0x20);
  header[0] = 0x00;  // flag: header
  const Bytes data{0xFF, 0xA5, 0x1E};
  Bytes file = tap_block(header);
  append(file, tap_block(data));
  const std::vector<int32_t> recorded = play(file);
  EXPECT_EQ(tape_take_message(machine), nullptr);
  const int header_edges = edges_of(TAPE_HEADER_TIMINGS, 19);  // an odd count: ends at level 1
  const int data_edges = edges_of(TAPE_DATA_TIMINGS, 3);
  // The pause after the header starts with an edge down to level 0.
  // One entry per pulse, plus the first edge; the pause counts as one pulse.
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + header_edges + 1 + data_edges));
  expect_lengths(recorded, 1, {2168, 2168});
  expect_lengths(recorded, 8063, {2168, 667, 735, 855, 855});  // the flag byte's first bit is 0
  expect_lengths(recorded, header_edges, {855, 1000 * 3500, 2168});
  // The data block: its pilot, syncs and first byte 0xFF.
  const size_t data_start = header_edges + 1;
  expect_lengths(recorded, data_start + 3223, {2168, 667, 735, 1710, 1710});
  // 0x1E at the end: 0,0,0,1,1,1,1,0.
  expect_lengths(recorded, recorded.size() - 16,
                 {855, 855, 855, 855, 855, 855, 1710, 1710, 1710, 1710, 1710, 1710, 1710, 1710, 855, 855});
  // Its own pause went down at once and closed that last pulse.
}

TEST(TapReader, TrailingTwoBytesAreIgnored) {
  for (const Bytes& tail : {Bytes{0xFF, 0xFF}, Bytes{0x00, 0x00}, Bytes{0x01}}) {
    Bytes file = tap_block({0xFF, 0x00});
    append(file, tail);
    EXPECT_EQ(play(file).size(), static_cast<size_t>(edges_of(TAPE_DATA_TIMINGS, 2) + 1));
    EXPECT_EQ(tape_take_message(machine), nullptr);
  }
}

TEST(TapReader, ShortLastBlockIsCorruptAfterEarlierBlocksPlayed) {
  Bytes file = tap_block({0xFF, 0x00});
  append_u16(file, 4);
  append(file, {0xFF, 0x01, 0x02});  // one byte short
  EXPECT_EQ(play(file).size(), static_cast<size_t>(edges_of(TAPE_DATA_TIMINGS, 2) + 1))
      << "the first block played, nothing of the second";
  EXPECT_STREQ(tape_take_message(machine), "tape file corrupt");
  EXPECT_EQ(tape_take_message(machine), nullptr) << "handed over once";
}

TEST(TapReader, ZeroLengthBlockTakesTheNextByteAsFlag) {
  // The empty block's flag byte is the 0x02 of the next length word: a data block. The second
  // block's flag is 0: a header, after the 2500 ms pause.
  Bytes file{0x00, 0x00};
  append(file, tap_block({0x00, 0x80}));
  const std::vector<int32_t> recorded = play(file);
  EXPECT_EQ(tape_take_message(machine), nullptr);
  const int first = edges_of(TAPE_DATA_TIMINGS, 0);  // odd: level 1 at its end
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + first + 1 + edges_of(TAPE_HEADER_TIMINGS, 2)));
  expect_lengths(recorded, first - 1, {667, 735, 2500 * 3500, 2168});
}

}  // namespace
