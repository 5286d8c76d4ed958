// The tape deck: the standard encoding as the recorder program times it, the closing edge of a
// pause and of the tape's end, stopping and starting again, rewinding, and the bounds that keep
// a hostile tape from playing for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "edge_recorder.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "machine/state.h"
#include "media/tape.h"
#include "media_test_files.h"

namespace {

using edge_recorder::expect_lengths;
using edge_recorder::levels;
using edge_recorder::play_tape;

constexpr int32_t MS = 3500;

TEST(TapeDeck, PlaysPilotSyncAndBitsMostSignificantFirst) {
  const TapeTimings timings{2168, 3, 667, 735, 855, 1710};
  const std::vector<int32_t> recorded = play_tape(tzx_file({tzx_turbo_block(timings, {0xA5, 0x1E}, 0)}), true);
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
        play_tape(tzx_file({tzx_turbo_block(c.first, {0xFF}, 100), tzx_turbo_block(even, {0x00}, 0)}), true);
    ASSERT_EQ(recorded.size(), 44u) << c.first.pilot_count;
    expect_lengths(recorded, first_edges, c.between);
    // The second block also ends low: the tape's end gives it its 1 ms closing pulse.
    expect_lengths(recorded, recorded.size() - 2, {500, MS});
  }
}

// A turbo loader of the kind tapes carry, in RAM at 0x8000: it times each half-period on the
// tape input by a 45 T-state polling loop (a level longer than 255 turns is a timeout), finds
// 16 pilot pulses and the short sync, then reads 4 bytes of two-pulse bits, short for 0 and long
// for 1, to 0x9000. The flag at 0x8FFF becomes 1 when all of them are read, 2 on a timeout.
// clang-format off
constexpr uint8_t TURBO_LOADER[] = {
    0xF3,              //        DI
    0x31, 0x00, 0x8F,  //        LD SP,0x8F00
    0xDB, 0xFE,        //        IN A,(0xFE)
    0xE6, 0x40,        //        AND 0x40
    0x4F,              //        LD C,A        the level last seen
    0x1E, 0x10,        // pilot: LD E,16
    0xCD, 0x47, 0x80,  // p1:    CALL edge
    0x78,              //        LD A,B
    0xFE, 0x19,        //        CP 25         shorter than a pilot pulse: count again
    0x38, 0xF6,        //        JR C,pilot
    0x1D,              //        DEC E
    0x20, 0xF5,        //        JR NZ,p1
    0xCD, 0x47, 0x80,  // sync:  CALL edge
    0x78,              //        LD A,B
    0xFE, 0x14,        //        CP 20
    0x30, 0xF8,        //        JR NC,sync
    0xCD, 0x47, 0x80,  //        CALL edge     the second sync pulse
    0x21, 0x00, 0x90,  //        LD HL,0x9000
    0x11, 0x04, 0x00,  //        LD DE,4
    0x36, 0x01,        // byte:  LD (HL),1     a marker bit that comes out after eight bits
    0xCD, 0x47, 0x80,  // bit:   CALL edge
    0x78,              //        LD A,B
    0x08,              //        EX AF,AF'
    0xCD, 0x47, 0x80,  //        CALL edge
    0x08,              //        EX AF,AF'
    0x80,              //        ADD A,B       both halves of the bit
    0xFE, 0x26,        //        CP 38
    0x3F,              //        CCF           carry: a long bit, 1
    0xCB, 0x16,        //        RL (HL)
    0x30, 0xEF,        //        JR NC,bit
    0x23,              //        INC HL
    0x1B,              //        DEC DE
    0x7A,              //        LD A,D
    0xB3,              //        OR E
    0x20, 0xE7,        //        JR NZ,byte
    0x3E, 0x01,        //        LD A,1
    0x32, 0xFF, 0x8F,  // done:  LD (0x8FFF),A
    0x18, 0xFE,        // hang:  JR hang
    0x06, 0x00,        // edge:  LD B,0
    0x04,              // e1:    INC B
    0x28, 0x0C,        //        JR Z,timeout
    0xDB, 0xFE,        //        IN A,(0xFE)
    0xA9,              //        XOR C
    0xE6, 0x40,        //        AND 0x40
    0x28, 0xF6,        //        JR Z,e1
    0x79,              //        LD A,C
    0xEE, 0x40,        //        XOR 0x40
    0x4F,              //        LD C,A
    0xC9,              //        RET
    0x3E, 0x02,        // timeout: LD A,2
    0x18, 0xE6,        //        JR done
};
// clang-format on

TEST(TapeDeck, AnOwnTurboLoaderReadsBlocksWhoseLastPulseEndsLow) {
  const Bytes data{0x12, 0x34, 0xAB, 0xCD};
  // Non-standard timings; an even pilot count makes an even number of pulses in all, so the
  // block ends with the input low, and only the pause's 1 ms closing pulse ends its last bit.
  for (uint16_t pilot_count : {200, 201}) {
    const TapeTimings timings{1600, pilot_count, 400, 400, 600, 1200};
    clear_machine();
    for (uint8_t& row : machine.key_matrix) row = 0xFF;
    std::copy(std::begin(TURBO_LOADER), std::end(TURBO_LOADER), machine.memory + 0x8000);
    machine.cpu.pc = 0x8000;
    tape_insert(tzx_file({tzx_turbo_block(timings, data, 1000), tzx_turbo_block(timings, {0x00}, 0)}), true);
    tape_play();
    tape_run_until_stopped();
    EXPECT_EQ(machine.memory[0x8FFF], 1) << "pilot count " << pilot_count << ": 2 is a timeout";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), machine.memory + 0x9000)) << pilot_count;
  }
}

TEST(TapeDeck, StopBlockStopsAndListeningStartsItAgain) {
  const TapeTimings t{1000, 3, 300, 400, 500, 900};
  Bytes stop{0x20};
  append_u16(stop, 0);
  const Bytes file = tzx_file({tzx_turbo_block(t, {0xFF}, 0), stop, tzx_turbo_block(t, {0x00}, 0)});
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
  const Bytes file = tzx_file({tzx_turbo_block(t, {0xFF}, 0), tzx_turbo_block(t, Bytes(400, 0x00), 0), tzx_turbo_block(t, {0x0F}, 0)});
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
  tape_insert(tzx_file({tzx_turbo_block(t, {0xFF}, 0)}), true);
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
      {tzx_file({loop, long_tone, {0x25}}), "tape plays for more than an hour"},
      {tzx_file({jump_to_self}), "TZX blocks loop without playing anything"},
      {tzx_file({call_self}), "nested TZX call"},
      {tzx_file({empty_loop, empty_loop, jump_to_self}), "TZX blocks loop without playing anything"},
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
  // thousand flips end low, and with the EAR output high the stopped deck reads high too: the
  // 1 ms closing pulse follows.
  Bytes tone{0x12};
  append_u16(tone, 1);
  append_u16(tone, 1000);
  machine_state_clear();
  machine.ear_out = 1;
  tape_insert(tzx_file({tone}), true);
  tape_play();
  int edges = 0;
  while (tape_playing()) {
    tape_edge();
    ++edges;
  }
  EXPECT_EQ(edges, 1000 + 1);
  EXPECT_EQ(machine.media.deck.played_cycles, 1000 * TAPE_MIN_PULSE + TAPE_CLOSING_PULSE);
}

// Once the deck stands still, bit 6 of the port follows the machine's own EAR output. The stop
// must still end the last pulse with an edge that a loader sees, so it plays the 1 ms closing
// pulse exactly when the input already reads as the level the port falls back to.
TEST(TapeDeck, StopClosesTheLastPulseAgainstTheEarOutput) {
  struct Case {
    uint16_t pulses;
    uint8_t ear_out;
    bool closing;
  };
  for (const Case c : {Case{50, 1, true}, Case{50, 0, false}, Case{51, 0, true}, Case{51, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.pulses << " pulses, EAR output " << int{c.ear_out});
    Bytes tone{0x12};
    append_u16(tone, 1000);
    append_u16(tone, c.pulses);
    machine_state_clear();
    machine.ear_out = c.ear_out;
    tape_insert(tzx_file({tone}), true);
    tape_play();
    uint8_t level = port_in(0xFFFE) & 0x40;
    int port_edges = 0;
    while (tape_playing()) {
      tape_edge();
      const uint8_t now = port_in(0xFFFE) & 0x40;
      port_edges += now != level;
      level = now;
    }
    EXPECT_EQ(machine.media.deck.played_cycles, c.pulses * 1000 + (c.closing ? TAPE_CLOSING_PULSE : 0));
    // The tone's own edges between its pulses, then the closing pulse's edge (if any) and the stop's.
    EXPECT_EQ(port_edges, c.pulses - 1 + (c.closing ? 2 : 1));
    EXPECT_EQ(level, c.ear_out ? 0x40 : 0x00);
  }
}

}  // namespace
