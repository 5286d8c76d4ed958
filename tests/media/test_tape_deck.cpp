// The tape deck: the standard encoding as the recorder program times it, the closing edge of a
// pause and of the tape's end, stopping and starting again, rewinding, and the bounds that keep
// a hostile tape from playing for ever.
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <iterator>
#include <vector>

#include "edge_recorder.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "machine/machine.h"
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
  EXPECT_FALSE(tape_playing(machine));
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
    tape_insert(machine, tzx_file({tzx_turbo_block(timings, data, 1000), tzx_turbo_block(timings, {0x00}, 0)}), true);
    tape_play(machine);
    tape_run_until_stopped(machine);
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
  tape_insert(machine, file, true);
  tape_play(machine);
  tape_run_until_stopped(machine);
  const size_t first = levels().size();
  EXPECT_EQ(first, 1u + 21) << "the first block and its closing edge";
  // The recorder keeps reading the port: the next frame end finds it listening, so the deck
  // plays on after the stop block.
  run_frames(machine, 1);
  EXPECT_TRUE(tape_playing(machine));
  tape_run_until_stopped(machine);
  EXPECT_EQ(levels().size(), first + 22) << "the silence, then the second block";
  // At the end of the tape it stays stopped, however long the program listens.
  run_frames(machine, 3);
  EXPECT_FALSE(tape_playing(machine));
}

// Programs for the recorder's machine to switch to, in RAM at 0x7000: a loop busy elsewhere, and
// two loops that wait for a key by reading the port over and over, one of them counting the turns
// (as a game that seeds its random numbers does).
constexpr uint16_t OTHER_PROGRAM = 0x7000;
const Bytes BUSY_LOOP{0x18, 0xFE};  // JR $
const Bytes KEY_POLL{0xAF, 0xDB, 0xFE, 0x2F, 0xE6, 0x1F, 0x28, 0xF8};  // XOR A; IN A,(254); CPL; AND 31; JR Z
const Bytes COUNTING_KEY_POLL{0x23, 0xAF, 0xDB, 0xFE, 0x2F, 0xE6, 0x1F, 0x28, 0xF7};  // INC HL first

// Runs code at OTHER_PROGRAM instead of the recorder; returns where the recorder stood.
uint16_t switch_to(const Bytes& code) {
  const uint16_t recorder_pc = machine.cpu.pc;
  std::copy(code.begin(), code.end(), machine.memory + OTHER_PROGRAM);
  machine.cpu.pc = OTHER_PROGRAM;
  return recorder_pc;
}

// A program that stops loading makes the deck stop by itself only at a gap in the signal, once it
// has not loaded for two seconds; until then the deck plays at the machine's own pace. Blocks
// that follow each other without a pause play through, however long nobody loads.
TEST(TapeDeck, StopsOnlyAtAGapOnceNobodyLoads) {
  const TapeTimings t{1000, 3, 300, 400, 500, 900};
  // The second block lasts 2.7 s; the third ends with a pause.
  const Bytes file = tzx_file({tzx_turbo_block(t, {0xFF}, 0), tzx_turbo_block(t, Bytes(1200, 0x00), 0),
                               tzx_turbo_block(t, {0x0F}, 100), tzx_turbo_block(t, {0xF0}, 0)});
  edge_recorder::install();
  tape_insert(machine, file, true);
  tape_play(machine);
  run_frames(machine, 1);
  const uint16_t recorder_pc = switch_to(BUSY_LOOP);
  run_frames(machine, TAPE_QUIET_FRAMES - 1);
  EXPECT_TRUE(tape_unpaced(machine)) << "within two seconds: perhaps the loader's own wait";
  run_frames(machine, 2);
  EXPECT_TRUE(tape_playing(machine)) << "no gap yet";
  EXPECT_FALSE(tape_unpaced(machine)) << "nobody loads: the machine's own pace";
  run_frames(machine, 100);
  EXPECT_FALSE(tape_playing(machine));
  EXPECT_EQ(machine.deck.block, 4u) << "stopped at the third block's pause (block 0 is the file header)";
  machine.cpu.pc = recorder_pc;
  run_frames(machine, 1);
  EXPECT_TRUE(tape_unpaced(machine));
  tape_run_until_stopped(machine);
  EXPECT_EQ(machine.deck.block, 5u);
}

// After a stop block only a loading routine (a loop that times the input) or the play key start
// the deck again; a program waiting for a key, however tightly it reads the port, does not.
TEST(TapeDeck, StopBlockHoldsTheDeckUntilTheProgramLoadsOrTheUserPlays) {
  const TapeTimings t{1000, 3, 300, 400, 500, 900};
  Bytes stop{0x20};
  append_u16(stop, 0);
  // After the stop: a block with a 3 s pause, then another; the play key plays them both.
  const Bytes file = tzx_file({tzx_turbo_block(t, {0xFF}, 0), stop, tzx_turbo_block(t, {0x00}, 3000),
                               tzx_turbo_block(t, {0x55}, 0)});
  for (const bool by_user : {false, true}) {
    edge_recorder::install();
    tape_insert(machine, file, true);
    tape_play(machine);
    tape_run_until_stopped(machine);
    ASSERT_EQ(machine.deck.block, 3u) << "past the stop block";
    const uint16_t recorder_pc = switch_to(KEY_POLL);
    for (const Bytes& poll : {KEY_POLL, COUNTING_KEY_POLL}) {
      switch_to(poll);
      run_frames(machine, 50);
      EXPECT_FALSE(tape_playing(machine)) << "a key poll is no loader";
      EXPECT_EQ(machine.deck.block, 3u);
    }
    if (by_user) {
      tape_play_by_user(machine);  // F2, with the key poll still running
      EXPECT_TRUE(tape_playing(machine));
      run_frames(machine, 300);
      EXPECT_FALSE(tape_playing(machine));
      EXPECT_EQ(machine.deck.block, 5u) << "played to the end, past the pause, for nobody";
    } else {
      machine.cpu.pc = recorder_pc;
      run_frames(machine, 1);
      EXPECT_TRUE(tape_playing(machine)) << "the recorder times edges: a loader";
      tape_run_until_stopped(machine);
      EXPECT_EQ(machine.deck.block, 5u);
    }
  }
}

TEST(TapeDeck, UserStopRewindAndEject) {
  const TapeTimings t{1000, 3000, 300, 400, 500, 900};
  edge_recorder::install();
  tape_insert(machine, tzx_file({tzx_turbo_block(t, {0xFF}, 0)}), true);
  tape_play(machine);
  run_frames(machine, 5);
  tape_stop_by_user(machine);
  EXPECT_FALSE(tape_playing(machine));
  EXPECT_EQ(machine.tape_in, 0);
  // The recorder never stops listening, so the deck waits for it to stop and start again.
  run_frames(machine, 5);
  EXPECT_FALSE(tape_playing(machine));
  tape_rewind(machine);
  EXPECT_EQ(machine.deck.block, 0u);
  run_frames(machine, 1);
  EXPECT_TRUE(tape_playing(machine)) << "a rewound tape plays when the program listens";
  EXPECT_LT(tape_progress_percent(machine), 50);
  tape_eject(machine);
  EXPECT_FALSE(tape_playing(machine));
  run_frames(machine, 2);
  EXPECT_FALSE(tape_playing(machine));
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
    app_clear();
    tape_insert(machine, c.file, true);
    tape_play(machine);
    int64_t edges = 0;
    while (tape_playing(machine) && edges < 10'000'000) {
      tape_edge(machine);
      ++edges;
    }
    EXPECT_FALSE(tape_playing(machine)) << c.message;
    EXPECT_STREQ(tape_take_message(machine), c.message);
    EXPECT_LE(machine.deck.played_cycles, TAPE_TIME_LIMIT);
  }
}

TEST(TapeDeck, PulsesTooShortForAnyLoaderAreLengthened) {
  // A thousand 1 T-state pulses would make an edge of every T-state; each becomes 32 long. A
  // thousand flips end low, and with the EAR output high the stopped deck reads high too: the
  // 1 ms closing pulse follows.
  Bytes tone{0x12};
  append_u16(tone, 1);
  append_u16(tone, 1000);
  app_clear();
  machine.ear_out = 1;
  tape_insert(machine, tzx_file({tone}), true);
  tape_play(machine);
  int edges = 0;
  while (tape_playing(machine)) {
    tape_edge(machine);
    ++edges;
  }
  EXPECT_EQ(edges, 1000 + 1);
  EXPECT_EQ(machine.deck.played_cycles, 1000 * TAPE_MIN_PULSE + TAPE_CLOSING_PULSE);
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
    app_clear();
    machine.ear_out = c.ear_out;
    tape_insert(machine, tzx_file({tone}), true);
    tape_play(machine);
    uint8_t level = port_in(machine, 0xFFFE) & 0x40;
    int port_edges = 0;
    while (tape_playing(machine)) {
      tape_edge(machine);
      const uint8_t now = port_in(machine, 0xFFFE) & 0x40;
      port_edges += now != level;
      level = now;
    }
    EXPECT_EQ(machine.deck.played_cycles, c.pulses * 1000 + (c.closing ? TAPE_CLOSING_PULSE : 0));
    // The tone's own edges between its pulses, then the closing pulse's edge (if any) and the stop's.
    EXPECT_EQ(port_edges, c.pulses - 1 + (c.closing ? 2 : 1));
    EXPECT_EQ(level, c.ear_out ? 0x40 : 0x00);
  }
}

}  // namespace

// A tape plays in real time on either model: its T-states are the 48K's 3.5 MHz ones, so on the
// 128K (3.5469 MHz) one second of tape is 3,546,900 of the machine's T-states, pulse by pulse
// without drift (3,500 tape T-states make 3,546.9: 3,546 or 3,547 with the fraction carried).
TEST(TapeDeck, OnThe128KTheTapeKeepsRealTime) {
  for (const Model model : {Model::Spectrum48, Model::Spectrum128}) {
    auto m = std::make_unique<Machine>();
    m->model = model;
    Bytes tone{0x12};
    append_u16(tone, 3500);
    append_u16(tone, 1001);
    tape_insert(*m, tzx_file({tone}), true);
    tape_play(*m);
    tape_edge(*m);  // the tone's first edge
    int64_t machine_cycles = 0;
    int64_t shortest = INT64_MAX, longest = 0;
    for (int pulse = 0; pulse < 1000; ++pulse) {
      machine_cycles += m->deck.cycles_to_edge;
      shortest = std::min(shortest, m->deck.cycles_to_edge);
      longest = std::max(longest, m->deck.cycles_to_edge);
      tape_edge(*m);
    }
    EXPECT_EQ(machine_cycles, model_timing(model).clock_hz) << model_name(model);
    EXPECT_LE(longest - shortest, 1) << model_name(model);
  }
}
