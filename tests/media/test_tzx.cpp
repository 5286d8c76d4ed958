// The TZX reader: every supported block type, the length checks that keep it inside the file,
// the hardware rule, and each of its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edge_recorder.h"
#include "host/headless/headless.h"
#include "machine/state.h"
#include "media/tape.h"
#include "media_test_files.h"

namespace {

using edge_recorder::expect_lengths;
using edge_recorder::levels;
using Errors = std::vector<std::string>;

constexpr int32_t MS = 3500;
// Short turbo timings so that blocks make few edges: pilot 1000 x 4, syncs 300 and 400, bits
// 500 and 900.
constexpr TapeTimings FAST{1000, 4, 300, 400, 500, 900};

Bytes standard_block(uint16_t pause_ms, const Bytes& data) {
  Bytes out{0x10};
  append_u16(out, pause_ms);
  append_u16(out, static_cast<uint32_t>(data.size()));
  append(out, data);
  return out;
}

Bytes turbo_block(const Bytes& data, uint8_t used_bits = 8, uint16_t pause_ms = 0, const TapeTimings& t = FAST) {
  Bytes out{0x11};
  for (uint16_t v : {t.pilot_length, t.sync1_length, t.sync2_length, t.zero_length, t.one_length, t.pilot_count})
    append_u16(out, v);
  out.push_back(used_bits);
  append_u16(out, pause_ms);
  append_u24(out, static_cast<uint32_t>(data.size()));
  append(out, data);
  return out;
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

// Plays a TZX image made of the header and the given blocks on the edge recorder, then one
// closing edge so that the last pulse is timed.
std::vector<int32_t> play(const std::vector<Bytes>& blocks, bool with_header = true) {
  edge_recorder::install();
  Bytes file = with_header ? tzx_header() : Bytes{};
  for (const Bytes& block : blocks) append(file, block);
  tzx_play(file.data(), static_cast<int32_t>(file.size()));
  run_pulse(3000);
  return levels();
}

Errors errors() { return headless_record().errors; }

TEST(TzxReader, HeaderAloneOrEmptyFilePlaysNothing) {
  EXPECT_EQ(play({}).size(), 1u) << "only the closing edge";
  EXPECT_EQ(errors(), Errors{});
  EXPECT_EQ(play({}, false).size(), 1u);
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
    EXPECT_EQ(recorded, c.error.empty() ? 1u + fast_edges(8) : 1u) << "the block after plays only if accepted";
  }
}

TEST(TzxReader, JoinedFilesPlayAsOne) {
  const std::vector<int32_t> recorded = play({turbo_block({0x00}), tzx_header(1, 10), turbo_block({0xFF})});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), 1u + 2 * fast_edges(8));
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
  expect_lengths(recorded, 1, {1000, 1000, 1000, 1000, 300, 400, 900, 900, 900, 900});
  ASSERT_EQ(recorded.size(), 11u);
}

TEST(TzxReader, EmptyTurboBlockOnlyReplacesThePause) {
  // The empty block flushes nothing: the 100 ms owed by the first block is replaced by 200 ms.
  const std::vector<int32_t> recorded =
      play({turbo_block({0x00}, 8, 100), turbo_block({}, 8, 200), turbo_block({0x00})});
  EXPECT_EQ(errors(), Errors{});
  const int first = fast_edges(8);  // even: back at level 0, no edge into the pause
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + first + fast_edges(8)));
  expect_lengths(recorded, first, {500 + 200 * MS, 1000});
}

TEST(TzxReader, PureDataBlockHasNoPilotOrSync) {
  const std::vector<int32_t> recorded = play({pure_data_block({0xA5, 0x0F}, 8, 0)});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), 1u + 32);
  expect_lengths(recorded, 1, {900, 900, 500, 500, 900, 900});
  expect_lengths(recorded, 25, {900, 900, 900, 900, 900, 900, 900, 900});
  // Used bits 4 of one byte: the top half only; an empty block plays nothing and owes its pause.
  EXPECT_EQ(play({pure_data_block({0xF0}, 4, 0)}).size(), 1u + 8);
  EXPECT_EQ(play({pure_data_block({}, 8, 300)}).size(), 1u);
  EXPECT_EQ(machine.media.tape_pause_pending, 300 * MS);
}

TEST(TzxReader, StandardBlocksWithAndWithoutPause) {
  const int block_edges = TAPE_DATA_TIMINGS.pilot_count + 2 + 16;  // odd: ends at level 1
  // Pause 0: the next pilot follows at once.
  std::vector<int32_t> recorded = play({standard_block(0, {0xFF}), standard_block(0, {0xFF})});
  EXPECT_EQ(errors(), Errors{});
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + 2 * block_edges));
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

TEST(TzxReader, EmptyStandardBlockPlaysTheDataPilotAndOwesItsPause) {
  // There is no flag byte to look at: the data timings are used.
  edge_recorder::install();
  Bytes file = tzx_header();
  append(file, standard_block(700, {}));
  tzx_play(file.data(), static_cast<int32_t>(file.size()));
  EXPECT_EQ(errors(), Errors{});
  EXPECT_EQ(machine.media.tape_pause_pending, 700 * MS);
  run_pulse(3000);
  EXPECT_EQ(levels().size(), static_cast<size_t>(1 + TAPE_DATA_TIMINGS.pilot_count + 2));
}

TEST(TzxReader, StopBlocksEndTheTapeQuietly) {
  // Pause 0: the previous block's pause is played, then nothing more.
  std::vector<int32_t> recorded = play({turbo_block({0x80}, 1, 100), pause_block(0), turbo_block({0xFF})});
  EXPECT_EQ(errors(), Errors{});
  const int first = fast_edges(1);  // even: level 0, no edge into the pause
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + first));
  expect_lengths(recorded, first, {900 + 100 * MS});
  // 0x2A: the pause stays owed and nothing after it plays.
  edge_recorder::install();
  Bytes file = tzx_header();
  append(file, turbo_block({0x80}, 1, 100));
  append(file, {0x2A, 0x00, 0x00, 0x00, 0x00});
  append(file, turbo_block({0xFF}));
  tzx_play(file.data(), static_cast<int32_t>(file.size()));
  EXPECT_EQ(errors(), Errors{});
  EXPECT_EQ(machine.media.tape_pause_pending, 100 * MS);
  run_pulse(3000);
  EXPECT_EQ(levels().size(), static_cast<size_t>(1 + first));
}

TEST(TzxReader, SetSignalLevel) {
  // Level 0 (low) is tape_in 1; a tone of three pulses then flips it to 0, 1 and 0.
  edge_recorder::install();
  Bytes file = tzx_header();
  append(file, level_block(0));
  tzx_play(file.data(), static_cast<int32_t>(file.size()));
  EXPECT_EQ(machine.tape_in, 1);
  EXPECT_EQ(play({level_block(0), tone_block(1200, 3)}).size(), 3u) << "the first flip returns to level 0";
  EXPECT_EQ(machine.tape_in, 1) << "after the closing edge";
  expect_lengths(levels(), 1, {1200});
  // Level 1 (high) is tape_in 0; any nonzero level counts as high. A pending pause stays owed.
  for (const uint8_t level : {1, 2, 0xFF}) {
    edge_recorder::install();
    file = tzx_header();
    append(file, turbo_block({}, 8, 100));
    machine.tape_in = 1;
    append(file, level_block(level));
    tzx_play(file.data(), static_cast<int32_t>(file.size()));
    EXPECT_EQ(machine.tape_in, 0) << int(level);
    EXPECT_EQ(machine.media.tape_pause_pending, 100 * MS);
  }
}

TEST(TzxReader, TonesAndPulseSequences) {
  // A tone flushes the pending pause first; zero-length pulses in a sequence make no edge.
  Bytes sequence{0x13, 4};
  for (uint16_t v : {500, 800, 0, 1200}) append_u16(sequence, v);
  const std::vector<int32_t> recorded =
      play({turbo_block({0x80}, 1, 10), tone_block(700, 3), tone_block(900, 0), sequence});
  EXPECT_EQ(errors(), Errors{});
  const int first = fast_edges(1);
  ASSERT_EQ(recorded.size(), static_cast<size_t>(1 + first + 3 + 3));
  expect_lengths(recorded, first, {900 + 10 * MS, 700, 700, 700, 500, 800, 1200});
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
    EXPECT_EQ(recorded, c.error.empty() ? 1u + fast_edges(8) : 1u);
  }
}

TEST(TzxReader, UnknownBlocks) {
  for (const uint8_t id : {0x15, 0x19, 0x00, 0x5B, 0xFF}) {
    const size_t recorded = play({turbo_block({0xFF}), Bytes{id, 0, 0, 0, 0}, turbo_block({0xFF})}).size();
    EXPECT_EQ(errors(), Errors{"unknown block in TZX file"}) << int(id);
    EXPECT_EQ(recorded, 1u + fast_edges(8)) << "the block before it played";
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
  // A pulse sequence that runs out plays the pulses it has.
  Bytes sequence{0x13, 3};
  append_u16(sequence, 600);
  append_u16(sequence, 800);
  const std::vector<int32_t> recorded = play({sequence});
  EXPECT_EQ(errors(), Errors{"TZX format error"});
  ASSERT_EQ(recorded.size(), 3u);
  expect_lengths(recorded, 1, {600, 800});
}

}  // namespace
