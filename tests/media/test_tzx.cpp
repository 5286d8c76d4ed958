// TZX tapes: every block type, the length checks that keep the deck inside the file, the
// hardware rule, and each message, played on the edge recorder.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "edge_recorder.h"
#include "platform/headless/headless.h"
#include "machine/machine.h"
#include "media/tape.h"
#include "media_test_files.h"

namespace {

using edge_recorder::expect_lengths;
using edge_recorder::levels;
using Errors = std::vector<std::string>;

constexpr int32_t MS = 3500;
// Short turbo timings so that blocks make few edges: pilot 1000 x 5, syncs 300 and 400, bits
// 500 and 900. The count of edges is odd, so a block ends high and the stop's falling edge
// closes its last pulse.
constexpr TapeTimings FAST{1000, 5, 300, 400, 500, 900};

Bytes standard_block(uint16_t pause_ms, const Bytes& data) {
  Bytes out{0x10};
  append_u16(out, pause_ms);
  append_u16(out, static_cast<uint32_t>(data.size()));
  append(out, data);
  return out;
}

Bytes turbo_block(const Bytes& data, uint8_t used_bits = 8, uint16_t pause_ms = 0, const TapeTimings& t = FAST) {
  return tzx_turbo_block(t, data, pause_ms, used_bits);
}

Bytes pure_data_block(const Bytes& data, uint8_t used_bits, uint16_t pause_ms, uint16_t zero = 500, uint16_t one = 900) {
  Bytes out{0x14};
  append_u16(out, zero);
  append_u16(out, one);
  out.push_back(used_bits);
  append_u16(out, pause_ms);
  append_u24(out, static_cast<uint32_t>(data.size()));
  append(out, data);
  return out;
}

Bytes tone_block(uint16_t length, uint16_t count) {
  Bytes out{0x12};
  append_u16(out, length);
  append_u16(out, count);
  return out;
}

Bytes pause_block(uint16_t ms) {
  Bytes out{0x20};
  append_u16(out, ms);
  return out;
}

Bytes level_block(uint8_t level) {
  Bytes out{0x2B};
  append_u32(out, 1);
  out.push_back(level);
  return out;
}

struct HardwareEntry {
  uint8_t type, id, compatibility;
};
Bytes hardware_block(const std::vector<HardwareEntry>& entries) {
  Bytes out{0x33, static_cast<uint8_t>(entries.size())};
  for (const HardwareEntry& e : entries) append(out, {e.type, e.id, e.compatibility});
  return out;
}

// Pulses a FAST turbo block of n bytes makes.
int fast_edges(int bits) { return FAST.pilot_count + 2 + 2 * bits; }

// Plays a TZX image made of the header and the given blocks on the edge recorder, up to the
// deck's first stop.
std::vector<int32_t> play(const std::vector<Bytes>& blocks, bool with_header = true) {
  Bytes file = with_header ? tzx_header() : Bytes{};
  for (const Bytes& block : blocks) append(file, block);
  return edge_recorder::play_tape(file, true);
}

// The message the deck stopped with, if any.
Errors errors() {
  const char* message = tape_take_message(machine);
  return message ? Errors{message} : Errors{};
}

TEST(TzxReader, HeaderAloneOrEmptyFilePlaysNothing) {
  EXPECT_EQ(play({}).size(), 0u);
  EXPECT_EQ(errors(), Errors{});
  EXPECT_EQ(play({}, false).size(), 0u);
  EXPECT_EQ(errors(), Errors{});
}

TEST(TzxReader, SignatureAndVersion) {
  const std::string bad_version = "TZX signature or version number invalid";
  struct Case {
    Bytes file;
    std::string error;
  };
  Bytes wrong_letter = tzx_header();
  wrong_letter[6] = '?';
  Bytes no_eof_mark = tzx_header();
  no_eof_mark[7] = 0x00;
  const Case cases[] = {
      {tzx_header(1, 0), ""},
      {tzx_header(1, 255), ""},
      {tzx_header(2, 0), bad_version},
      {tzx_header(0, 20), bad_version},
      {wrong_letter, bad_version},
      {no_eof_mark, bad_version},
      {Bytes{'z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 0x01, 0x14}, "invalid TZX file"},
      {Bytes{0x10, 0, 0, 0, 0}, "invalid TZX file"},
  };
  for (const Case& c : cases) {
    Bytes file = c.file;
    append(file, turbo_block({0xFF}));
    const size_t recorded = play({file}, false).size();
    EXPECT_EQ(errors(), c.error.empty() ? Errors{} : Errors{c.error}) << ::testing::PrintToString(c.file);
    EXPECT_EQ(recorded, c.error.empty() ? 1u + fast_edges(8) : 0u) << "the block after plays only if accepted";
  }
}

TEST(TzxReader, JoinedFilesPlayAsOne) {
  const std::vector<int32_t> recorded = play({turbo_block({0x00}), tzx_header(1, 10), turbo_block({0xFF})});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), 1u + 2 * fast_edges(8) + 1) << "an even count in all: the closing pulse";
}

TEST(TzxReader, TurboBlockUsesItsOwnTimingsAndUsedBits) {
  struct Case {
    uint8_t used_bits;
    int bits;
  };
  // Above 8 a used-bits byte would reach past the block's bytes: it plays as 8.
  for (const Case c : {Case{8, 16}, Case{3, 11}, Case{1, 9}, Case{12, 16}, Case{255, 16}}) {
    const std::vector<int32_t> recorded = play({turbo_block({0xFF, 0xFF}, c.used_bits)});
    EXPECT_EQ(errors(), Errors{});
    ASSERT_EQ(recorded.size(), 1u + fast_edges(c.bits)) << "used bits " << int(c.used_bits);
  }
  const std::vector<int32_t> recorded = play({turbo_block({0xC0}, 2)});
  expect_lengths(recorded, 1, {1000, 1000, 1000, 1000, 1000, 300, 400, 900, 900, 900, 900});
  ASSERT_EQ(recorded.size(), 12u);
}

TEST(TzxReader, EmptyTurboBlockPlaysOnlyItsPause) {
  // The first block's pause goes down at once; the empty block's pause follows it, already low.
  const std::vector<int32_t> recorded =
      play({turbo_block({0x00}, 8, 100), turbo_block({}, 8, 200), turbo_block({0x00})});
  EXPECT_EQ(errors(), Errors{});
  const int first = fast_edges(8);
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + first + 1 + fast_edges(8)));
  expect_lengths(recorded, first, {500, 300 * MS, 1000});
}

TEST(TzxReader, PureDataBlockHasNoPilotOrSync) {
  // 32 pulses from level 0 end low: the tape's end adds its 1 ms closing pulse.
  const std::vector<int32_t> recorded = play({pure_data_block({0xA5, 0x0F}, 8, 0)});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), 1u + 32 + 1);
  expect_lengths(recorded, 1, {900, 900, 500, 500, 900, 900});
  expect_lengths(recorded, 25, {900, 900, 900, 900, 900, 900, 900, 900, 3500});
  // Used bits 4 of one byte: the top half only; an empty block plays nothing.
  EXPECT_EQ(play({pure_data_block({0xF0}, 4, 0)}).size(), 1u + 8 + 1);
  EXPECT_EQ(play({pure_data_block({}, 8, 300)}).size(), 0u);
}

TEST(TzxReader, StandardBlocksWithAndWithoutPause) {
  const int block_edges = TAPE_DATA_TIMINGS.pilot_count + 2 + 16;  // odd: ends at level 1
  // Pause 0: the next pilot follows at once.
  std::vector<int32_t> recorded = play({standard_block(0, {0xFF}), standard_block(0, {0xFF})});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + 2 * block_edges + 1));
  expect_lengths(recorded, block_edges - 1, {1710, 1710, 2168, 2168});
  // Pause 1000 and then a pause block of 500: both are played, each from level 0, with one
  // edge only at the start of the first.
  recorded = play({standard_block(1000, {0xFF}), pause_block(500), standard_block(0, {0x01})});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + block_edges + 1 + block_edges));
  expect_lengths(recorded, block_edges, {1710, 1500 * MS, 2168});
  // A header flag byte picks the header pilot.
  recorded = play({standard_block(0, {0x00})});
  EXPECT_EQ(recorded.size(), static_cast<size_t>(1 + 8063 + 2 + 16));
}

TEST(TzxReader, EmptyStandardBlockPlaysTheDataPilot) {
  // There is no flag byte to look at: the data timings are used.
  EXPECT_EQ(play({standard_block(700, {})}).size(), static_cast<size_t>(1 + TAPE_DATA_TIMINGS.pilot_count + 2));
  EXPECT_EQ(errors(), Errors{});
}

TEST(TzxReader, StopBlocksStopTheDeckQuietly) {
  // Pause 0 and 0x2A: the block before and its pause play, then the deck stops after the stop
  // block, where it would play on.
  Bytes stop_48k{0x2A};
  append_u32(stop_48k, 0);
  for (const Bytes& stop : {pause_block(0), stop_48k}) {
    const std::vector<int32_t> recorded = play({turbo_block({0x80}, 1, 100), stop, turbo_block({0xFF})});
    EXPECT_EQ(errors(), Errors{});
    const int first = fast_edges(1);
    ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + first));
    expect_lengths(recorded, first, {900});
    EXPECT_EQ(machine.deck.block, 3u) << "after the stop block";
  }
  // A 0x2A whose length word the file has lost still stops the tape.
  EXPECT_EQ(play({turbo_block({0x80}, 1, 0), {0x2A, 0x00}}).size(), static_cast<size_t>(1 + fast_edges(1)));
  EXPECT_EQ(errors(), Errors{});
}

TEST(TzxReader, SetSignalLevel) {
  // Level 0 (low) is tape_in 1, so a tone's first pulse flips it back to 0 and only the next
  // edges show; level 1, or any other nonzero level (high), is tape_in 0 and the first pulse
  // goes up at once.
  struct Case {
    uint8_t level;
    bool first_pulse_shows;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{0xFF, true}}) {
    const std::vector<int32_t> recorded = play({level_block(c.level), tone_block(1200, 3)});
    EXPECT_EQ(errors(), Errors{});
    ASSERT_EQ(recorded.size(), 4u) << int(c.level);
    if (c.first_pulse_shows) {
      EXPECT_LE(recorded[0], 200) << int(c.level);
      expect_lengths(recorded, 1, {1200, 1200, 1200});
    } else {
      EXPECT_NEAR(recorded[0], 1200, 150) << "the first pulse is not seen: the level was already low";
      expect_lengths(recorded, 1, {1200, 1200, 3500});
    }
  }
}

TEST(TzxReader, TonesAndPulseSequences) {
  // A tone flushes the pending pause first. A pulse of no length in a sequence is still a level
  // of its own: the pulses on either side of it come out at one level, as one longer pulse, and
  // every later pulse keeps its level (the last one here ends high, closed by the stop).
  Bytes sequence{0x13, 4};
  for (uint16_t v : {500, 800, 0, 1200}) append_u16(sequence, v);
  const std::vector<int32_t> recorded =
      play({turbo_block({0x80}, 1, 10), tone_block(700, 3), tone_block(900, 0), sequence});
  EXPECT_EQ(errors(), Errors{});
  const int first = fast_edges(1);
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + first + 6));
  expect_lengths(recorded, first, {900, 10 * MS, 700, 700, 700, 500, 800 + 1200});
  EXPECT_EQ(machine.tape_in, 0);
}

TEST(TzxReader, InformationBlocksAreSkipped) {
  Bytes text{0x30, 4, 'n', 'o', 't', 'e'};
  Bytes group{0x21, 3, 'g', 'r', 'p'};
  Bytes custom{0x35};
  append(custom, Bytes(16, 'I'));
  append_u32(custom, 3);
  append(custom, {1, 2, 3});
  const std::vector<int32_t> recorded =
      play({group, text, custom, hardware_block({{0, 1, 0}}), Bytes{0x22}, turbo_block({0xFF})});
  EXPECT_EQ(errors(), Errors{});
  EXPECT_EQ(recorded.size(), 1u + fast_edges(8));
}

TEST(TzxReader, HardwareRule) {
  const std::string refused = "hardware not supported";
  struct Case {
    std::vector<HardwareEntry> entries;
    std::string error;
  };
  const Case cases[] = {
      {{{0, 1, 0}}, ""},
      {{{0, 2, 2}}, ""},
      {{{0, 1, 3}}, refused},
      {{{0, 3, 0}}, refused},                        // a tape for another model only
      {{}, refused},                                 // no entries
      {{{1, 1, 3}, {0, 3, 4}, {0, 1, 1}}, ""},       // entries for other hardware are ignored
      {{{0, 1, 0}, {0, 2, 1}}, ""},
      {{{0, 1, 4}, {0, 2, 0}}, refused},             // the first matching entry refuses
      {{{0, 1, 0}, {0, 2, 3}}, refused},             // a later refusal overrules
  };
  for (const Case& c : cases) {
    const size_t recorded = play({hardware_block(c.entries), turbo_block({0xFF})}).size();
    EXPECT_EQ(errors(), c.error.empty() ? Errors{} : Errors{c.error}) << c.entries.size() << " entries";
    EXPECT_EQ(recorded, c.error.empty() ? 1u + fast_edges(8) : 0u);
  }
}

TEST(TzxReader, HardwareBlockTellsWhetherTheTapeNeedsThe128K) {
  const std::string refused = "hardware not supported";
  struct Case {
    std::vector<HardwareEntry> entries;
    bool needs_128k, runs_on_48k, runs_on_128k;
  };
  const Case cases[] = {
      {{{0, 1, 0}}, false, true, true},
      {{{0, 3, 0}}, true, false, true},                 // the 128K only
      {{{0, 4, 1}}, true, false, true},                 // the +2, using its special hardware
      {{{0, 3, 2}, {1, 0, 0}}, true, false, true},
      {{{0, 1, 3}}, true, false, true},                 // does not run on the 48K: a 128K program
      {{{0, 1, 0}, {0, 2, 3}}, true, false, true},      // a later refusal of the 48K overrules
      {{{0, 1, 0}, {0, 3, 1}}, false, true, true},      // runs on the 48K, uses the 128K's sound there
      {{{0, 2, 2}, {0, 3, 3}}, false, true, true},      // the 48K runs it: the machine chosen stays
      {{{0, 1, 3}, {0, 3, 3}}, false, false, false},    // neither
      {{{0, 4, 0}, {0, 3, 4}}, false, false, false},    // a refusal of the 128K overrules
      {{{0, 5, 0}, {0, 6, 0}}, false, false, false},    // the +2A and +3 only
      {{}, false, false, false},
  };
  for (const Case& c : cases) {
    const Bytes file = tzx_file({hardware_block(c.entries), turbo_block({0xFF})});
    const std::string label = ::testing::PrintToString(hardware_block(c.entries));
    TapeMedia tape;
    tape.bytes = file;
    tape_index(tape, true);
    EXPECT_EQ(tape_needs_128k(tape), c.needs_128k) << label;

    const size_t on_48k = play({hardware_block(c.entries), turbo_block({0xFF})}).size();
    EXPECT_EQ(errors(), c.runs_on_48k ? Errors{} : Errors{refused}) << label;
    EXPECT_EQ(on_48k, c.runs_on_48k ? 1u + fast_edges(8) : 0u) << label;

    // The recorder on a 128K machine: paged as after a reset, its memory is the flat array the
    // recorder was put into.
    edge_recorder::install();
    machine.model = Model::Spectrum128;
    tape_insert(machine, file, true);
    EXPECT_EQ(tape_needs_128k(machine.tape), c.needs_128k) << label;
    tape_play(machine);
    tape_run_until_stopped(machine);
    EXPECT_EQ(errors(), c.runs_on_128k ? Errors{} : Errors{refused}) << label;
    EXPECT_EQ(edge_recorder::levels().size(), c.runs_on_128k ? 1u + fast_edges(8) : 0u) << label;
  }
  // A block whose entries run past the end of the file is a format error on either machine.
  TapeMedia cut;
  cut.bytes = tzx_file({Bytes{0x33, 2, 0, 3, 0, 0}});
  tape_index(cut, true);
  ASSERT_FALSE(cut.blocks.empty());
  EXPECT_EQ(cut.blocks.back().kind, TapeBlockKind::error);
  EXPECT_STREQ(cut.blocks.back().message, "TZX format error");
  EXPECT_FALSE(tape_needs_128k(cut));
}

TEST(TzxReader, BlocksOfLaterVersionsAreSkippedByTheirLength) {
  for (const uint8_t id : {0x00, 0x16, 0x17, 0x5B, 0xFF}) {
    size_t recorded = play({Bytes{id, 3, 0, 0, 0, 1, 2, 3}, turbo_block({0xFF})}).size();
    EXPECT_EQ(errors(), Errors{}) << int(id);
    EXPECT_EQ(recorded, 1u + fast_edges(8));
    // A length that runs past the end of the file.
    recorded = play({turbo_block({0xFF}), Bytes{id, 9, 0, 0, 0, 1, 2}}).size();
    EXPECT_EQ(errors(), Errors{"unknown block in TZX file"}) << int(id);
    EXPECT_EQ(recorded, 1u + fast_edges(8)) << "the block before it played";
    EXPECT_EQ(play({turbo_block({0xFF}), Bytes{id, 0, 0}}).size(), 1u + fast_edges(8));
    EXPECT_EQ(errors(), Errors{"unknown block in TZX file"}) << int(id);
  }
}

// Each block cut short, at the end of the file: the reader stops with its message and never
// reads past the file's bytes.
TEST(TzxReader, TruncatedBlocksAreFormatErrors) {
  Bytes turbo_cut = turbo_block({});
  turbo_cut.pop_back();
  Bytes pure_cut = pure_data_block({}, 8, 0);
  pure_cut.pop_back();
  Bytes turbo_short = turbo_block({1, 2, 3});
  turbo_short.pop_back();
  Bytes pure_short = pure_data_block({1, 2, 3}, 8, 0);
  pure_short.pop_back();
  Bytes custom_huge{0x35};
  append(custom_huge, Bytes(16, 'I'));
  append_u32(custom_huge, 0xFFFFFFFF);
  const Bytes cases[] = {
      {0x10, 0xE8, 0x03},
      {0x10, 0x00, 0x00, 0x05, 0x00, 0xFF, 0x01},
      turbo_cut,
      turbo_short,
      {0x12, 0x00, 0x01, 0x05},
      {0x13},
      {0x15, 100, 0, 0, 0, 8, 2, 0, 0, 0xFF},
      {0x18, 20, 0, 0, 0, 0, 0},
      {0x19, 14, 0, 0, 0},
      {0x23, 0x01},
      {0x24},
      {0x26, 2, 0, 1, 0},
      {0x28, 5, 0, 1},
      {0x31, 0, 5, 'a'},
      {0x32, 10, 0},
      {0x34, 1, 2, 3},
      {0x40, 0, 9, 0, 0, 1},
      {0x4B, 12, 0, 0, 0},
      pure_cut,
      pure_short,
      {0x20, 0x00},
      {0x21},
      {0x21, 5, 'a', 'b'},
      {0x30, 10, 'h', 'e', 'l', 'l', 'o'},
      {0x2B, 1, 0, 0, 0},
      {0x33},
      {0x33, 2, 0, 1, 0, 0},
      Bytes(custom_huge.begin(), custom_huge.begin() + 20),
      custom_huge,
      {0x5A, 'X', 'T', 'a', 'p', 'e', '!', 0x1A},
  };
  for (const Bytes& block : cases) {
    const size_t recorded = play({turbo_block({0xFF}), block}).size();
    EXPECT_EQ(errors(), Errors{"TZX format error"}) << ::testing::PrintToString(block);
    EXPECT_EQ(recorded, 1u + fast_edges(8));
  }
  // A pulse sequence that runs out is refused whole, before any of it plays.
  Bytes sequence{0x13, 3};
  append_u16(sequence, 600);
  append_u16(sequence, 800);
  EXPECT_EQ(play({sequence}).size(), 0u);
  EXPECT_EQ(errors(), Errors{"TZX format error"});
}

// The blocks that go beyond standard encoding, each timed on the recorder.
Bytes direct_block(uint16_t per_sample, const Bytes& samples, uint8_t used_bits, uint16_t pause_ms = 0) {
  Bytes out{0x15};
  append_u16(out, per_sample);
  append_u16(out, pause_ms);
  out.push_back(used_bits);
  append_u24(out, static_cast<uint32_t>(samples.size()));
  append(out, samples);
  return out;
}

Bytes csw_block(uint32_t rate, uint8_t compression, const Bytes& data, uint32_t pulses) {
  Bytes out{0x18};
  append_u32(out, static_cast<uint32_t>(10 + data.size()));
  append_u16(out, 0);
  append_u24(out, rate);
  out.push_back(compression);
  append_u32(out, pulses);
  append(out, data);
  return out;
}

Bytes zlib_compress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
  out.resize(size);
  return out;
}

struct Symbol {
  uint8_t flags;
  std::vector<uint16_t> pulses;
};

// A generalized data block: a pilot of (symbol, repetitions) runs and a data stream of symbols
// of the given width.
Bytes generalized_block(const std::vector<Symbol>& pilot_symbols, const std::vector<std::pair<uint8_t, uint16_t>>& pilot,
                        const std::vector<Symbol>& data_symbols, uint32_t data_count, const Bytes& stream,
                        uint16_t pause_ms = 0) {
  auto width = [](const std::vector<Symbol>& symbols) {
    size_t n = 0;
    for (const Symbol& symbol : symbols) n = std::max(n, symbol.pulses.size());
    return static_cast<uint8_t>(n);
  };
  Bytes body;
  append_u16(body, pause_ms);
  append_u32(body, static_cast<uint32_t>(pilot.size()));
  body.push_back(width(pilot_symbols));
  body.push_back(static_cast<uint8_t>(pilot_symbols.size()));
  append_u32(body, data_count);
  body.push_back(width(data_symbols));
  body.push_back(static_cast<uint8_t>(data_symbols.size()));
  for (const auto* table : {&pilot_symbols, &data_symbols}) {
    if (table == &data_symbols) {
      for (const auto& [symbol, count] : pilot) {
        body.push_back(symbol);
        append_u16(body, count);
      }
    }
    const uint8_t n = width(*table);
    for (const Symbol& symbol : *table) {
      body.push_back(symbol.flags);
      for (uint8_t i = 0; i < n; ++i) append_u16(body, i < symbol.pulses.size() ? symbol.pulses[i] : 0);
    }
  }
  append(body, stream);
  Bytes out{0x19};
  append_u32(out, static_cast<uint32_t>(body.size()));
  append(out, body);
  return out;
}

TEST(TzxReader, DirectRecordingPlaysOneLevelPerSample) {
  // Samples 1111 0011, then the top two of 10: runs of 4, 2, 3 and 1. A set sample is a high
  // level, tape_in 0; the first run starts at level 0, so its start is no edge, and the last
  // (low) one ends with the stop's falling edge.
  const std::vector<int32_t> recorded = play({direct_block(100, {0xF3, 0x80}, 2)});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), 4u);
  EXPECT_NEAR(recorded[0], 400, 150);
  expect_lengths(recorded, 1, {200, 300, 100});
  EXPECT_EQ(play({direct_block(0, {0xFF}, 8)}).size(), 0u);
  EXPECT_EQ(errors(), Errors{"direct recording of 0 T-states per sample in TZX file"});
}

TEST(TzxReader, CswRecordingsPlainAndCompressed) {
  // 35000 samples a second: 100 T-states each. Pulses of 5, 10 and (as a 32-bit count) 20
  // samples, then 3: four edges from level 0 end low, so the tape's end adds a closing pulse.
  Bytes pulses{5, 10, 0};
  append_u32(pulses, 20);
  pulses.push_back(3);
  for (const Bytes& block : {csw_block(35000, 1, pulses, 4), csw_block(35000, 2, zlib_compress(pulses), 4)}) {
    const std::vector<int32_t> recorded = play({block});
    EXPECT_EQ(errors(), Errors{});
    ASSERT_EQ(recorded.size(), 6u);
    expect_lengths(recorded, 1, {500, 1000, 2000, 300, 3500});
  }
  // A 32-bit count of 0 is a pulse of no length: the 5 and the 10 after it are one level.
  Bytes with_empty{5, 0};
  append_u32(with_empty, 0);
  append(with_empty, {10, 3});
  for (const Bytes& block : {csw_block(35000, 1, with_empty, 4), csw_block(35000, 2, zlib_compress(with_empty), 4)}) {
    const std::vector<int32_t> recorded = play({block});
    EXPECT_EQ(errors(), Errors{});
    ASSERT_EQ(recorded.size(), 4u);
    expect_lengths(recorded, 1, {1500, 300, 3500});
  }
  // At 6000 samples a second a sample is 583 1/3 T-states: 600 pulses of one sample last exactly
  // 0.1 s, without the 200 T-states that rounding each pulse down would lose.
  edge_recorder::buffer_start = 0x8000;
  const std::vector<int32_t> recorded = play({csw_block(6000, 1, Bytes(600, 1), 600)});
  edge_recorder::buffer_start = edge_recorder::BUFFER;
  ASSERT_EQ(recorded.size(), 602u);
  int64_t total = 0;
  for (size_t i = 1; i <= 600; ++i) total += recorded[i];
  // The recorder's IN from the ULA's port waits for the ULA during the display, about 1.3
  // T-states a level on average here, so its sum reads a little short.
  EXPECT_NEAR(static_cast<double>(total), 350000.0, 1000.0);

  struct Bad {
    Bytes block;
    const char* message;
  };
  Bytes damaged = zlib_compress(pulses);
  damaged[damaged.size() / 2] ^= 0x55;
  damaged.resize(damaged.size() - 2);
  const Bad cases[] = {
      {csw_block(35000, 3, pulses, 4), "unknown CSW compression in TZX file"},
      {csw_block(0, 1, pulses, 4), "CSW sample rate of 0 in TZX file"},
      {csw_block(35000, 2, damaged, 4), "CSW data damaged in TZX file"},
      {csw_block(35000, 2, Bytes{1, 2, 3}, 4), "CSW data damaged in TZX file"},
  };
  for (const Bad& c : cases) {
    EXPECT_EQ(play({turbo_block({0xFF}), c.block}).size(), 1u + fast_edges(8));
    EXPECT_EQ(errors(), Errors{c.message});
  }
}

TEST(TzxReader, CompressedCswTooLargeIsRefusedBeforeItAllUnpacks) {
  const Bytes zeros((TAPE_MAX_INFLATED / 4) * 5, 1);
  EXPECT_EQ(play({csw_block(35000, 2, zlib_compress(zeros), 0)}).size(), 0u);
  EXPECT_EQ(errors(), Errors{"CSW data too large in TZX file"});
  EXPECT_LE(machine.tape.inflated.size(), TAPE_MAX_INFLATED);
}

TEST(TzxReader, GeneralizedDataPilotAndSymbols) {
  // Pilot: symbol 0 (one 1000 pulse) three times, then symbol 1 (300, 400) once. Data: two
  // symbols of one bit each: 0 = 500 500, 1 = 900 900; the stream 1, 0.
  const std::vector<Symbol> pilot_symbols{{0, {1000}}, {0, {300, 400}}};
  const std::vector<Symbol> data_symbols{{0, {500, 500}}, {0, {900, 900}}};
  std::vector<int32_t> recorded = play({generalized_block(pilot_symbols, {{0, 3}, {1, 1}}, data_symbols, 2, {0x80})});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), 1u + 9);
  expect_lengths(recorded, 1, {1000, 1000, 1000, 300, 400, 900, 900, 500, 500});

  // Symbol flags: 1 keeps the level (no edge at the symbol's start), 2 forces it low (tape_in
  // 1), 3 forces it high (tape_in 0). Three-symbol alphabet: two bits a symbol.
  const std::vector<Symbol> flagged{{1, {600}}, {2, {700}}, {3, {800}}};
  // Symbols 2, 1, 1, 0, 2: high (no edge from 0), low, low (no edge), keep, high; then the
  // tape's end closes the last pulse.
  recorded = play({generalized_block({}, {}, flagged, 5, {0b10010100, 0b10000000})});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), 4u);
  EXPECT_NEAR(recorded[0], 800, 150);
  expect_lengths(recorded, 1, {700 + 700 + 600, 800, 3500});

  // A stream symbol that its table does not have, and a pilot run naming a missing symbol.
  EXPECT_EQ(play({turbo_block({0xFF}), generalized_block({}, {}, flagged, 1, {0xC0})}).size(), 1u + fast_edges(8));
  EXPECT_EQ(errors(), Errors{"generalized data symbol out of range in TZX file"});
  EXPECT_EQ(play({generalized_block(pilot_symbols, {{2, 1}}, {}, 0, {})}).size(), 0u);
  EXPECT_EQ(errors(), Errors{"generalized data symbol out of range in TZX file"});
}

TEST(TzxReader, KansasCityStandardFramesEachByte) {
  // Pilot 2 x 1000; a 0 bit is two pulses of 400, a 1 bit four of 200; one leading 0 bit, two
  // trailing 1 bits, least significant bit first. The byte 0x01: 0 | 1 0 0 0 0 0 0 0 | 1 1.
  Bytes block{0x4B};
  append_u32(block, 12 + 1);
  append_u16(block, 0);
  append_u16(block, 1000);
  append_u16(block, 2);
  append_u16(block, 400);
  append_u16(block, 200);
  block.push_back(0x24);
  block.push_back(0b01010100);
  block.push_back(0x01);
  const std::vector<int32_t> recorded = play({block});
  EXPECT_EQ(errors(), Errors{});
  std::vector<int32_t> expected{1000, 1000, 400, 400, 200, 200, 200, 200};
  for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {400, 400});
  for (int i = 0; i < 8; ++i) expected.push_back(200);
  expected.push_back(3500);  // 30 pulses from level 0 end low: the closing pulse
  ASSERT_EQ(recorded.size(), 1 + expected.size());
  expect_lengths(recorded, 1, expected);
}

TEST(TzxReader, JumpsLoopsAndCalls) {
  const Bytes a = tone_block(1000, 1);
  const Bytes b = tone_block(2000, 1);
  const Bytes c = tone_block(3000, 1);
  Bytes loop{0x24};
  append_u16(loop, 3);
  Bytes jump_over_one{0x23};
  append_u16(jump_over_one, 2);
  Bytes calls{0x26};
  append_u16(calls, 2);
  append_u16(calls, 3);  // to c
  append_u16(calls, 5);  // to a
  Bytes select{0x28};
  append_u16(select, 4);
  append(select, {1, 0, 0, 0});
  struct Case {
    std::vector<Bytes> blocks;
    std::vector<int32_t> pulses;
  };
  const Case cases[] = {
      {{loop, a, b, {0x25}, c}, {1000, 2000, 1000, 2000, 1000, 2000, 3000}},
      {{jump_over_one, a, b}, {2000}},
      {{calls, b, {0x20, 0, 0}, c, {0x27}, a, {0x27}}, {3000, 1000, 2000}},
      {{select, {0x31, 5, 3, 'h', 'e', 'y'}, {0x32, 1, 0, 0}, a}, {1000}},
  };
  for (const Case& test : cases) {
    const std::vector<int32_t> recorded = play(test.blocks);
    EXPECT_EQ(errors(), Errors{});
    // Each single pulse flips the level; the first starts at once.
    ASSERT_EQ(recorded.size(), 1 + test.pulses.size() + (test.pulses.size() % 2 ? 0 : 1));
    expect_lengths(recorded, 1, test.pulses);
  }
  Bytes far{0x23};
  append_u16(far, 0x8000);
  for (const auto& [block, message] : {std::pair{far, "TZX jump out of range"}, std::pair{Bytes{0x26, 1, 0, 9, 0}, "TZX call out of range"}}) {
    EXPECT_EQ(play({a, block, b}).size(), 2u);
    EXPECT_EQ(errors(), Errors{message});
  }
}

}  // namespace
