// The tape deck: the standard encoding as the recorder program times it, the closing edge of a
// pause and of the tape's end, stopping and starting again, rewinding, and the bounds that keep
// a hostile tape from playing for ever.
#include <gtest/gtest.h>

#include <vector>

#include "edge_recorder.h"
#include "machine/scheduler.h"
#include "machine/state.h"
#include "media/tape.h"
#include "media_test_files.h"

namespace {

using edge_recorder::expect_lengths;
using edge_recorder::levels;
using edge_recorder::play_tape;

constexpr int32_t MS = 3500;

Bytes turbo(const TapeTimings& t, const Bytes& data, uint16_t pause_ms, uint8_t used_bits = 8) {
  Bytes out{0x11};
  for (uint16_t v : {t.pilot_length, t.sync1_length, t.sync2_length, t.zero_length, t.one_length, t.pilot_count})
    append_u16(out, v);
  out.push_back(used_bits);
  append_u16(out, pause_ms);
  append_u24(out, static_cast<uint32_t>(data.size()));
  append(out, data);
  return out;
}

Bytes tzx(const std::vector<Bytes>& blocks) {
  Bytes file = tzx_header();
  for (const Bytes& block : blocks) append(file, block);
  return file;
}

TEST(TapeDeck, PlaysPilotSyncAndBitsMostSignificantFirst) {
  const TapeTimings timings{2168, 3, 667, 735, 855, 1710};
  const std::vector<int32_t> recorded = play_tape(tzx({turbo(timings, {0xA5, 0x1E}, 0)}), true);
  // 0xA5 = 1,0,1,0,0,1,0,1 and 0x1E = 0,0,0,1,1,1,1,0: each bit is two pulses of its length.
  const std::vector<int32_t> expected{2168, 2168, 2168, 667,  735,  1710, 1710, 855,  855,  1710, 1710, 855,
                                      855,  855,  855,  1710, 1710, 855,  855,  1710, 1710, 855,  855,  855,
                                      855,  855,  855,  1710, 1710, 1710, 1710, 1710, 1710, 1710, 1710, 855, 855};
  // 37 edges from level 0 end high: the stop's falling edge closes the last pulse.
  ASSERT_EQ(recorded.size(), 1 + expected.size());
  EXPECT_LE(recorded[0], 200) << "the first pilot edge comes at once";
  expect_lengths(recorded, 1, expected);
  EXPECT_EQ(machine.tape_in, 0);
  EXPECT_FALSE(tape_playing());
}

// The mend for loaders that time a block's last pulse: a pause (or the tape's end) that begins
// with the input already low first goes high for 1 ms. With the input high, the pause's own
// falling edge closes the pulse.
TEST(TapeDeck, PauseAndEndCloseTheLastPulse) {
  const TapeTimings even{1000, 2, 300, 400, 500, 900};  // 2 + 2 + 2 x 8: an even count, ends low
  const TapeTimings odd{1000, 3, 300, 400, 500, 900};
  struct Case {
    TapeTimings first;
    std::vector<int32_t> between;  // the last data pulse, then what the pause makes
  };
  const Case cases[] = {
      {even, {900, MS, 100 * MS - MS, 1000}},  // closing pulse up, then low for the rest
      {odd, {900, 100 * MS, 1000}},            // straight down into the pause
  };
  for (const Case& c : cases) {
    const int first_edges = c.first.pilot_count + 2 + 16;
    const std::vector<int32_t> recorded =
        play_tape(tzx({turbo(c.first, {0xFF}, 100), turbo(even, {0x00}, 0)}), true);
    ASSERT_EQ(recorded.size(), 44u) << c.first.pilot_count;
    expect_lengths(recorded, first_edges, c.between);
    // The second block also ends low: the tape's end gives it its 1 ms closing pulse.
    expect_lengths(recorded, recorded.size() - 2, {500, MS});
  }
}

TEST(TapeDeck, StopBlockStopsAndListeningStartsItAgain) {
  const TapeTimings t{1000, 3, 300, 400, 500, 900};
  Bytes stop{0x20};
  append_u16(stop, 0);
  const Bytes file = tzx({turbo(t, {0xFF}, 0), stop, turbo(t, {0x00}, 0)});
  edge_recorder::install();
  tape_insert(file, true);
  tape_play();
  tape_run_until_stopped();
  const size_t first = levels().size();
  EXPECT_EQ(first, 1u + 21) << "the first block and its closing edge";
  // The recorder keeps reading the port: the next frame end finds it listening, so the deck
  // plays on after the stop block.
  run_frames(1);
  EXPECT_TRUE(tape_playing());
  tape_run_until_stopped();
  EXPECT_EQ(levels().size(), first + 22) << "the silence, then the second block";
  // At the end of the tape it stays stopped, however long the program listens.
  run_frames(3);
  EXPECT_FALSE(tape_playing());
}

// A program that stops listening (the recorder turned into a loop that never reads the port)
// makes the deck stop at the end of the block under way; it plays on once the program listens.
TEST(TapeDeck, StopsWhenNobodyListensAndResumesWhenSomeoneDoes) {
  const TapeTimings t{1000, 3, 300, 400, 500, 900};
  const Bytes file = tzx({turbo(t, {0xFF}, 0), turbo(t, Bytes(400, 0x00), 0), turbo(t, {0x0F}, 0)});
  edge_recorder::install();
  tape_insert(file, true);
  tape_play();
  run_frames(1);
  // Busy elsewhere: JR $ at 0x7000.
  const uint16_t resume_pc = machine.cpu.pc;
  machine.memory[0x7000] = 0x18;
  machine.memory[0x7001] = 0xFE;
  machine.cpu.pc = 0x7000;
  run_frames(100);  // the second block runs past (46 frames), then the deck stops
  EXPECT_FALSE(tape_playing());
  EXPECT_EQ(machine.media.deck.block, 3u) << "stopped before the third block";
  machine.cpu.pc = resume_pc;
  run_frames(1);
  EXPECT_TRUE(tape_playing());
  tape_run_until_stopped();
  EXPECT_EQ(machine.media.deck.block, 4u);
}

TEST(TapeDeck, UserStopRewindAndEject) {
  const TapeTimings t{1000, 3000, 300, 400, 500, 900};
  edge_recorder::install();
  tape_insert(tzx({turbo(t, {0xFF}, 0)}), true);
  tape_play();
  run_frames(5);
  tape_stop_by_user();
  EXPECT_FALSE(tape_playing());
  EXPECT_EQ(machine.tape_in, 0);
  // The recorder never stops listening, so the deck waits for it to stop and start again.
  run_frames(5);
  EXPECT_FALSE(tape_playing());
  tape_rewind();
  EXPECT_EQ(machine.media.deck.block, 0u);
  run_frames(1);
  EXPECT_TRUE(tape_playing()) << "a rewound tape plays when the program listens";
  EXPECT_LT(tape_progress_percent(), 50);
  tape_eject();
  EXPECT_FALSE(tape_playing());
  run_frames(2);
  EXPECT_FALSE(tape_playing());
}

// The bounds, driven through the deck alone (no processor): every hostile layout ends, with its
// message, long before it could hold the program.
TEST(TapeDeck, BoundsEndEndlessTapes) {
  Bytes long_tone{0x12};
  append_u16(long_tone, 65535);
  append_u16(long_tone, 65535);
  Bytes loop{0x24};
  append_u16(loop, 65535);
  Bytes jump_to_self{0x23, 0x00, 0x00};
  Bytes call_self{0x26};
  append_u16(call_self, 1);
  append_u16(call_self, 0);
  Bytes empty_loop = loop;
  append(empty_loop, {0x22, 0x25});
  struct Case {
    Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {tzx({loop, long_tone, {0x25}}), "tape plays for more than an hour"},
      {tzx({jump_to_self}), "TZX blocks loop without playing anything"},
      {tzx({call_self}), "nested TZX call"},
      {tzx({empty_loop, empty_loop, jump_to_self}), "TZX blocks loop without playing anything"},
  };
  for (const Case& c : cases) {
    machine_state_clear();
    tape_insert(c.file, true);
    tape_play();
    int64_t edges = 0;
    while (tape_playing() && edges < 10'000'000) {
      tape_edge();
      ++edges;
    }
    EXPECT_FALSE(tape_playing()) << c.message;
    EXPECT_STREQ(tape_take_message(), c.message);
    EXPECT_LE(machine.media.deck.played_cycles, TAPE_TIME_LIMIT);
  }
}

TEST(TapeDeck, PulsesTooShortForAnyLoaderAreLengthened) {
  // A thousand 1 T-state pulses would make an edge of every T-state; each becomes 32 long. A
  // thousand flips end low: the 1 ms closing pulse follows.
  Bytes tone{0x12};
  append_u16(tone, 1);
  append_u16(tone, 1000);
  machine_state_clear();
  tape_insert(tzx({tone}), true);
  tape_play();
  int edges = 0;
  while (tape_playing()) {
    tape_edge();
    ++edges;
  }
  EXPECT_EQ(edges, 1000 + 1);
  EXPECT_EQ(machine.media.deck.played_cycles, 1000 * TAPE_MIN_PULSE + TAPE_CLOSING_PULSE);
}

}  // namespace
