// The tape auto-loader end to end: reset, the typed LOAD "" and ENTER, the whole tape fed to the
// machine's own loader, with the standard ROM and with the free replacement ROM, and the real
// programs from the shared folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/headless/headless.h"
#include "machine/scheduler.h"
#include "machine/machine.h"
#include "shell/shell.h"
#include "media/media.h"
#include "media/tape.h"
#include "media_test_files.h"
#include "screen_text.h"
#include "test_support.h"

namespace {

using Strings = std::vector<std::string>;

constexpr char OPENSE_ROM[] = "/usr/share/spectrum-roms/opense.rom";

// The free replacement ROM of Debian's opense-basic package; skips (fails under CI) without it.
#define REQUIRE_OPENSE_ROM()                                                          \
  do {                                                                                \
    std::string rom_error_;                                                           \
    if (!rom_load(OPENSE_ROM, machine.rom, rom_error_)) {                                          \
      if (running_under_ci()) FAIL() << "opense ROM needed under CI: " << rom_error_; \
      GTEST_SKIP() << "no opense ROM: " << rom_error_;                                \
    }                                                                                 \
  } while (0)

// Opens a file as the desktop program does and runs the deck's first play to its stop, as the
// shell's loading batches do, with the title and any error the deck met at the end.
void open_and_load(const std::string& path) {
  open_file(path.c_str());
  finish_tape_load();
}

// The ROM's LD-BYTES routine, where the machine waits for a tape with interrupts off.
constexpr uint16_t LD_BYTES_START = 0x0556;
constexpr uint16_t LD_BYTES_END = 0x0605;

TEST(TapeLoad, MissingFileLeavesTheMachineAlone) {
  clear_machine();
  std::memset(machine.memory + 0x4000, 0x5A, 0xC000);
  machine.cpu.pc = 0x8000;
  tape_load((test_folder() / "absent.tap").string().c_str(), false);
  EXPECT_EQ(headless_record().errors, Strings{"cannot open snapshot file"});
  EXPECT_EQ(machine.cpu.pc, 0x8000);
  EXPECT_EQ(machine.memory[0x4000], 0x5A) << "no reset";
  EXPECT_TRUE(headless_record().titles.empty());
}

TEST(TapeLoad, ImageTooLargeToHoldIsOutOfMemory) {
  // A sparse file of 2 GiB: more than the readers' 32-bit lengths can take, so no block is
  // allocated for it, and nothing is reset.
  const auto path = test_folder() / "huge.tap";
  write_file(path, {});
  std::error_code error;
  std::filesystem::resize_file(path, uint64_t{1} << 31, error);
  if (error) GTEST_SKIP() << "cannot make a 2 GiB sparse file: " << error.message();
  clear_machine();
  std::memset(machine.memory + 0x4000, 0x5A, 0xC000);
  tape_load(path.string().c_str(), false);
  std::filesystem::remove(path);
  EXPECT_EQ(headless_record().errors, Strings{"out of memory"});
  EXPECT_EQ(machine.memory[0x4000], 0x5A) << "no reset";
}

TEST(TapeLoad, EmptyTapeTypesLoadAndLeavesTheMachineWaiting) {
  REQUIRE_ROM();
  for (const bool tzx : {false, true}) {
    clear_machine();
    headless_record().ticks = 123456;
    machine.tape_in = 1;
    const std::string path = write_file(test_folder() / (tzx ? "empty.tzx" : "empty.tap"), {});
    open_and_load(path);
    EXPECT_EQ(headless_record().errors, Strings{});
    EXPECT_GE(machine.cpu.pc, LD_BYTES_START) << "LOAD \"\" is running";
    EXPECT_LT(machine.cpu.pc, LD_BYTES_END);
    EXPECT_EQ(machine.cpu.iff & IFF1_BIT, 0);
    EXPECT_EQ(machine.tape_in, 0);
    EXPECT_EQ(machine.ear_out, 0);
    EXPECT_EQ(machine.mic_out, 0);
    for (const uint8_t row : machine.key_matrix) EXPECT_EQ(row, 0xFF) << "every key released";
    EXPECT_EQ(headless_record().titles, (Strings{"tollvane (Loading)", "tollvane"}));
    EXPECT_EQ(app.shell.last_tick, 123456u) << "the pacing clock restarts after the load";
  }
}

TEST(TapeLoad, PausedEmulatorStaysPaused) {
  clear_machine();
  app.shell.paused = 1;
  const std::string path = write_file(test_folder() / "empty.tap", {});
  tape_load(path.c_str(), false);
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_TRUE(headless_record().titles.empty());
}

// A BASIC program as the ROM saves it, made by zmakebas from source text; skips (fails under
// CI) when zmakebas is not installed.
struct RomBlock {
  Bytes bytes;  // flag byte, payload, checksum
};

std::vector<RomBlock> tap_blocks(const Bytes& tap) {
  std::vector<RomBlock> blocks;
  for (size_t i = 0; i + 2 <= tap.size();) {
    const size_t n = tap[i] | (tap[i + 1] << 8);
    blocks.push_back({Bytes(tap.begin() + static_cast<long>(i) + 2, tap.begin() + static_cast<long>(i + 2 + n))});
    i += 2 + n;
  }
  return blocks;
}

// The same blocks as standard-speed (0x10) or turbo (0x11, at the ROM's own timings) TZX blocks.
// Other pilot counts change the turbo blocks' pilots.
Bytes tzx_from_blocks(const std::vector<RomBlock>& blocks, bool turbo, uint32_t data_pilot_count = 3223,
                      uint32_t header_pilot_count = 8063) {
  Bytes out = tzx_header();
  for (const RomBlock& block : blocks) {
    const bool header = block.bytes[0] == 0;
    const uint16_t pause = header ? 1000 : 2000;
    if (!turbo) {
      out.push_back(0x10);
      append_u16(out, pause);
      append_u16(out, static_cast<uint32_t>(block.bytes.size()));
    } else {
      out.push_back(0x11);
      for (const uint32_t v : {2168u, 667u, 735u, 855u, 1710u, header ? header_pilot_count : data_pilot_count}) append_u16(out, v);
      out.push_back(8);
      append_u16(out, pause);
      append_u24(out, static_cast<uint32_t>(block.bytes.size()));
    }
    append(out, block.bytes);
  }
  return out;
}

// The pulses of one block in the ROM's standard encoding, starting with the pilot.
std::vector<uint32_t> standard_pulses(const RomBlock& block) {
  const TapeTimings& t = block.bytes[0] == 0 ? TAPE_HEADER_TIMINGS : TAPE_DATA_TIMINGS;
  std::vector<uint32_t> pulses(t.pilot_count, t.pilot_length);
  pulses.push_back(t.sync1_length);
  pulses.push_back(t.sync2_length);
  for (const uint8_t byte : block.bytes)
    for (int bit = 7; bit >= 0; --bit) pulses.insert(pulses.end(), 2, (byte >> bit) & 1 ? t.one_length : t.zero_length);
  return pulses;
}

// The same blocks in the other encodings a TZX file can hold: generalized data (the standard
// encoding as symbol tables), a direct recording at 79 T-states a sample, or a CSW recording at
// 44100 samples a second, compressed.
enum class Encoding { generalized, direct, csw };

Bytes tzx_encoded(const std::vector<RomBlock>& blocks, Encoding encoding) {
  Bytes out = tzx_header();
  for (const RomBlock& block : blocks) {
    const bool header = block.bytes[0] == 0;
    const TapeTimings& t = header ? TAPE_HEADER_TIMINGS : TAPE_DATA_TIMINGS;
    const uint16_t pause = 1000;
    if (encoding == Encoding::generalized) {
      Bytes body;
      append_u16(body, pause);
      append_u32(body, 2);  // pilot runs: the pilot tone, then the two sync pulses
      body.push_back(2);
      body.push_back(2);
      append_u32(body, static_cast<uint32_t>(block.bytes.size() * 8));
      body.push_back(2);
      body.push_back(2);
      append(body, {0});
      append_u16(body, t.pilot_length);
      append_u16(body, 0);
      append(body, {0});
      append_u16(body, t.sync1_length);
      append_u16(body, t.sync2_length);
      append(body, {0});
      append_u16(body, t.pilot_count);
      append(body, {1});
      append_u16(body, 1);
      for (const uint16_t length : {t.zero_length, t.one_length}) {
        body.push_back(0);
        append_u16(body, length);
        append_u16(body, length);
      }
      append(body, block.bytes);  // one bit a symbol, most significant first: the bytes as they are
      out.push_back(0x19);
      append_u32(out, static_cast<uint32_t>(body.size()));
      append(out, body);
      continue;
    }
    const std::vector<uint32_t> pulses = standard_pulses(block);
    if (encoding == Encoding::direct) {
      constexpr uint32_t PER_SAMPLE = 79;
      Bytes samples;
      uint64_t count = 0;
      int level = 1;
      uint64_t time = 0, sampled = 0;
      for (const uint32_t pulse : pulses) {
        time += pulse;
        for (; sampled * PER_SAMPLE < time; ++sampled, ++count) {
          if (count % 8 == 0) samples.push_back(0);
          if (level) samples.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
        }
        level ^= 1;
      }
      out.push_back(0x15);
      append_u16(out, PER_SAMPLE);
      append_u16(out, pause);
      out.push_back(static_cast<uint8_t>(count % 8 ? count % 8 : 8));
      append_u24(out, static_cast<uint32_t>(samples.size()));
      append(out, samples);
      continue;
    }
    Bytes rle;
    uint64_t time = 0, samples_so_far = 0;
    for (const uint32_t pulse : pulses) {
      time += pulse;
      const uint64_t end = (time * 44100 + 1750000) / 3500000;
      rle.push_back(static_cast<uint8_t>(end - samples_so_far));
      samples_so_far = end;
    }
    uLongf size = compressBound(static_cast<uLong>(rle.size()));
    Bytes packed(size);
    EXPECT_EQ(compress(packed.data(), &size, rle.data(), static_cast<uLong>(rle.size())), Z_OK);
    packed.resize(size);
    out.push_back(0x18);
    append_u32(out, static_cast<uint32_t>(10 + packed.size()));
    append_u16(out, pause);
    append_u24(out, 44100);
    out.push_back(2);
    append_u32(out, static_cast<uint32_t>(pulses.size()));
    append(out, packed);
  }
  return out;
}

class BasicProgramTape : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test_folder();
    const auto source = folder_ / "program.bas";
    std::ofstream(source) << "10 PRINT 6*7\n20 PRINT \"TOLLVANE TAPE\"; 100+23\n";
    const auto tap = folder_ / "program.tap";
    const std::string command = "zmakebas -a 10 -n tollvane -o \"" + tap.string() + "\" \"" + source.string() + "\"";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(tap)) {
      if (running_under_ci()) FAIL() << "zmakebas needed under CI: " << command;
      GTEST_SKIP() << "zmakebas not available: " << command;
    }
    tap_ = read_file(tap);
  }

  // Every format of the same program, written next to the TAP.
  std::vector<std::string> tapes() {
    const std::vector<RomBlock> blocks = tap_blocks(tap_);
    // With even pilot counts every block ends at level 0, and its last bit only ends when the
    // pause after it (or the tape's end) begins with a closing pulse.
    return {write_file(folder_ / "program.tap", tap_), write_file(folder_ / "standard.tzx", tzx_from_blocks(blocks, false)),
            write_file(folder_ / "turbo.TZX", tzx_from_blocks(blocks, true)),
            write_file(folder_ / "turbo_even.tzx", tzx_from_blocks(blocks, true, 3222, 8062)),
            write_file(folder_ / "generalized.tzx", tzx_encoded(blocks, Encoding::generalized)),
            write_file(folder_ / "direct.tzx", tzx_encoded(blocks, Encoding::direct)),
            write_file(folder_ / "csw.tzx", tzx_encoded(blocks, Encoding::csw))};
  }

  // Open the tape as a user would and check what the program printed.
  void expect_program_ran(const std::string& path) {
    clear_machine();
    open_and_load(path);
    EXPECT_EQ(headless_record().errors, Strings{}) << path;
    run_frames(machine, 100);
    Strings rows;
    for (int row = 0; row < 24; ++row) rows.push_back(trimmed(screen_row_text(row)));
    // The loader's "Program: tollvane" (the free ROM says "Basic: tollvane"), then the output
    // and the report of a program that ran to its end: "0 OK, 20:1" ("OK, 20:1").
    EXPECT_TRUE(rows[1].ends_with(": tollvane")) << path << ": " << rows[1];
    EXPECT_EQ(rows[2], "42") << path;
    EXPECT_EQ(rows[3], "TOLLVANE TAPE123") << path;
    EXPECT_TRUE(rows[23].ends_with("OK, 20:1")) << path << ": " << rows[23];
  }

  std::filesystem::path folder_;
  Bytes tap_;
};

TEST_F(BasicProgramTape, LoadsAndRunsWithTheStandardRom) {
  REQUIRE_ROM();
  ASSERT_EQ(tap_blocks(tap_).size(), 2u);
  for (const std::string& path : tapes()) expect_program_ran(path);
}

TEST_F(BasicProgramTape, LoadsAndRunsWithTheFreeReplacementRom) {
  REQUIRE_OPENSE_ROM();
  for (const std::string& path : tapes()) expect_program_ran(path);
}

// Tools that convert recordings, and custom loaders, often split a pilot tone into several short
// tone blocks, then give the sync pulses and the data as blocks of their own. The ROM waits about
// a second after a leader's first edge without reading the port; the deck must play the leader on
// as one signal all the same.
TEST_F(BasicProgramTape, LeaderSplitIntoShortToneBlocks) {
  REQUIRE_ROM();
  const std::vector<RomBlock> blocks = tap_blocks(tap_);
  ASSERT_EQ(blocks.size(), 2u);
  struct Split {
    uint16_t loop_count;  // 0: the tones as plain blocks; else the first one looped this often
    std::vector<uint16_t> tones;
  };
  const Split splits[] = {
      {0, {3223}},           {0, {1612, 1611}},          {0, {1075, 1074, 1074}},
      {0, {1000, 1000, 1000, 223}}, {0, {700, 700, 700, 700, 423}},
      {1, {3223}},           {2, {1612}},                {3, {1075}},
      {3, {1000, 223}},      {4, {700, 423}},
  };
  for (const Split& split : splits) {
    Bytes file = tzx_from_blocks({blocks[0]}, false);
    for (size_t i = 0; i < split.tones.size(); ++i) {
      if (i == 0 && split.loop_count > 0) {
        file.push_back(0x24);
        append_u16(file, split.loop_count);
      }
      file.push_back(0x12);
      append_u16(file, 2168);
      append_u16(file, split.tones[i]);
      if (i == 0 && split.loop_count > 0) file.push_back(0x25);
    }
    append(file, {0x13, 2});
    append_u16(file, 667);
    append_u16(file, 735);
    const Bytes& data = blocks[1].bytes;
    append(file, {0x14});
    append_u16(file, 855);
    append_u16(file, 1710);
    file.push_back(8);
    append_u16(file, 1000);
    append_u24(file, static_cast<uint32_t>(data.size()));
    append(file, data);
    std::string name = "split";
    for (const uint16_t tone : split.tones) name.append("_").append(std::to_string(tone));
    if (split.loop_count > 0) name.append("_looped").append(std::to_string(split.loop_count));
    expect_program_ran(write_file(folder_ / (name + ".tzx"), file));
  }
}

TEST(TapeLoad, CorruptSecondBlockKeepsWhatTheFirstLoaded) {
  REQUIRE_ROM();
  clear_machine();
  // A CODE header, then a data block that claims more than the file has.
  Bytes header{0x00, 0x03, 'c', 'o', 'd', 'e', ' ', ' ', ' ', ' ', ' ', ' ', 4, 0, 0x00, 0x80, 0, 0x80};
  uint8_t sum = 0;
  for (uint8_t b : header) sum ^= b;
  header.push_back(sum);
  Bytes file = tap_block(header);
  append_u16(file, 6);
  append(file, {0xFF, 1, 2, 3});
  const std::string path = write_file(test_folder() / "corrupt.tap", file);
  open_and_load(path);
  EXPECT_EQ(headless_record().errors, Strings{"tape file corrupt"});
  // The ROM read the header and printed its name; LOAD "" wants a program, so it goes on
  // waiting for another header.
  EXPECT_EQ(trimmed(screen_row_text(1)), "Bytes: code");
  run_frames(machine, 10);
  EXPECT_GE(machine.cpu.pc, LD_BYTES_START);
  EXPECT_LT(machine.cpu.pc, LD_BYTES_END);
  EXPECT_EQ(headless_record().titles.back(), "tollvane");
}

// A program in two parts of machine code, as a multi-load game has them: the BASIC loader reads
// the first part, works for a few seconds (a busy loop), then reads the second part.
class MultiLoadTape : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test_folder();
    build("FOR i=1 TO 3000: NEXT i", {});
  }

  // The program with wait_line between its parts, and code at the end of the first part.
  void build(const std::string& wait_line, const Bytes& code) {
    const auto source = folder_ / "loader.bas";
    std::ofstream(source) << "10 LOAD \"\"CODE\n20 " << wait_line << "\n30 LOAD \"\"CODE\n"
                             "40 PRINT PEEK 40000;\"/\";PEEK 50000\n";
    const auto tap = folder_ / "loader.tap";
    const std::string command = "zmakebas -a 10 -n multi -o \"" + tap.string() + "\" \"" + source.string() + "\"";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(tap)) {
      if (running_under_ci()) FAIL() << "zmakebas needed under CI: " << command;
      GTEST_SKIP() << "zmakebas not available: " << command;
    }
    blocks_ = tap_blocks(read_file(tap));
    for (const auto& [name, start, value] : {std::tuple{"part1", 40000, 11}, std::tuple{"part2", 50000, 22}}) {
      Bytes header{0x00, 0x03};
      for (int i = 0; i < 10; ++i) header.push_back(static_cast<uint8_t>(i < 5 ? name[i] : ' '));
      append_u16(header, 100);
      append_u16(header, static_cast<uint32_t>(start));
      append_u16(header, 32768);
      Bytes data{0xFF};
      append(data, Bytes(100, static_cast<uint8_t>(value)));
      if (start == 40000) std::copy(code.begin(), code.end(), data.end() - static_cast<long>(code.size()));
      for (Bytes* b : {&header, &data}) {
        uint8_t sum = 0;
        for (const uint8_t x : *b) sum ^= x;
        b->push_back(sum);
        blocks_.push_back({*b});
      }
    }
  }

  // Runs the program until it prints both parts' bytes, or gives up after a minute.
  bool both_parts_arrive() {
    for (int frame = 0; frame < 3000; frame += 50) {
      run_frames(machine, 50);
      for (int row = 0; row < 24; ++row)
        if (trimmed(screen_row_text(row)) == "11/22") return true;
    }
    return false;
  }

  std::filesystem::path folder_;
  std::vector<RomBlock> blocks_;
};

TEST_F(MultiLoadTape, SecondPartAfterAStopBlock) {
  REQUIRE_ROM();
  ASSERT_EQ(blocks_.size(), 6u);
  std::vector<RomBlock> first(blocks_.begin(), blocks_.begin() + 4);
  Bytes file = tzx_from_blocks(first, false);
  append(file, {0x20, 0x00, 0x00});  // stop the tape
  const Bytes second = tzx_from_blocks({blocks_[4], blocks_[5]}, false);
  append(file, Bytes(second.begin() + 10, second.end()));
  clear_machine();
  open_and_load(write_file(folder_ / "multi.tzx", file).c_str());
  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_EQ(machine.deck.block, 6u) << "the first play ends at the stop block";
  EXPECT_EQ(machine.memory[40000], 11);
  EXPECT_TRUE(both_parts_arrive());
  EXPECT_FALSE(tape_playing(machine));
}

// Without a stop block the tape would run on past the second part while the program is busy;
// the deck stops by itself once nobody listens and plays on when the program asks again.
TEST_F(MultiLoadTape, SecondPartAfterABusyWait) {
  REQUIRE_ROM();
  Bytes file;
  for (const RomBlock& block : blocks_) append(file, tap_block(block.bytes));
  clear_machine();
  open_and_load(write_file(folder_ / "multi.tap", file).c_str());
  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_EQ(machine.deck.block, 4u) << "stopped before the second part";
  EXPECT_TRUE(both_parts_arrive());
  // F9 rewinds; the program, back in BASIC, does not listen, so the deck waits.
  tape_rewind(machine);
  run_frames(machine, 50);
  EXPECT_FALSE(tape_playing(machine));
  EXPECT_EQ(machine.deck.block, 0u);
}

// A "press a key" screen between the parts: machine code at the end of the first part that reads
// the keyboard port in a tight loop until a key is pressed or nine seconds have passed.
// clang-format off
const Bytes KEY_WAIT{
    0xED, 0x5B, 0x78, 0x5C,  //       LD DE,(FRAMES)
    0xAF,                    // poll: XOR A
    0xDB, 0xFE,              //       IN A,(254)    every half-row
    0x2F,                    //       CPL
    0xE6, 0x1F,              //       AND 31
    0xC0,                    //       RET NZ        a key
    0x2A, 0x78, 0x5C,        //       LD HL,(FRAMES)
    0xA7,                    //       AND A
    0xED, 0x52,              //       SBC HL,DE
    0x01, 0xC2, 0x01,        //       LD BC,450
    0xED, 0x42,              //       SBC HL,BC
    0x38, 0xEC,              //       JR C,poll
    0xC9,                    //       RET
};
// clang-format on

// The deck must not take the key poll for a loader: with a stop block between the parts it waits
// there, and without one it stops in the pause after the first part, once the poll has gone on
// for two seconds; then the second part arrives when LOAD ""CODE asks for it.
TEST_F(MultiLoadTape, SecondPartAfterNineSecondsOfKeyPolling) {
  REQUIRE_ROM();
  build("RANDOMIZE USR " + std::to_string(40000 + 100 - KEY_WAIT.size()), KEY_WAIT);
  if (IsSkipped()) return;
  ASSERT_EQ(blocks_.size(), 6u);
  Bytes with_stop = tzx_from_blocks({blocks_.begin(), blocks_.begin() + 4}, false);
  append(with_stop, {0x20, 0x00, 0x00});
  const Bytes second = tzx_from_blocks({blocks_[4], blocks_[5]}, false);
  append(with_stop, Bytes(second.begin() + 10, second.end()));
  Bytes plain;
  for (const RomBlock& block : blocks_) append(plain, tap_block(block.bytes));
  struct Layout {
    const char* name;
    const Bytes& file;
    uint32_t stopped_at;  // the block the deck stands at after the first part
  };
  for (const Layout& layout : {Layout{"poll.tzx", with_stop, 6}, Layout{"poll.tap", plain, 4}}) {
    clear_machine();
    open_and_load(write_file(folder_ / layout.name, layout.file));
    EXPECT_EQ(headless_record().errors, Strings{}) << layout.name;
    EXPECT_EQ(machine.deck.block, layout.stopped_at) << layout.name;
    EXPECT_EQ(machine.memory[40000], 11) << layout.name;
    run_frames(machine, 300);
    EXPECT_FALSE(tape_playing(machine)) << layout.name << ": still polling the keys";
    EXPECT_EQ(machine.deck.block, layout.stopped_at) << layout.name;
    EXPECT_TRUE(both_parts_arrive()) << layout.name;
  }
}

uint32_t fnv1a(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

int count_attributes(uint8_t value) {
  int count = 0;
  for (int i = 0; i < 768; ++i) count += machine.memory[0x5800 + i] == value;
  return count;
}

// The game "Sgt. Helmet": a BASIC loader, a loading screen and machine code that its own
// routines load through the ROM, then the menu.
void check_sgt_helmet() {
  REQUIRE_SHARED_FILE("programs/sgt-helmet.tap");
  clear_machine();
  open_and_load(shared_path("programs/sgt-helmet.tap"));
  EXPECT_EQ(headless_record().errors, Strings{});
  // Right after the load the loading screen is up: black paper, hardly any of the BASIC
  // screen's black-on-white.
  EXPECT_LT(count_attributes(0x38), 10);
  run_frames(machine, 150);
  // The menu: the red and magenta title lines, three green option lines (bright and plain
  // rows in turn), two cyan credit lines, blue frame at the right edge.
  const uint8_t* attributes = machine.memory + 0x5800;
  for (int column = 8; column < 31; ++column) {
    EXPECT_EQ(attributes[2 * 32 + column], 0x42) << column;
    EXPECT_EQ(attributes[3 * 32 + column], 0x43) << column;
  }
  for (int column = 5; column < 19; ++column) {
    for (int row = 9; row <= 14; ++row)
      EXPECT_EQ(attributes[row * 32 + column], row % 2 ? 0x44 : 0x04) << row << "," << column;
  }
  for (int column = 5; column < 31; ++column) {
    EXPECT_EQ(attributes[17 * 32 + column], 0x45) << column;
    EXPECT_EQ(attributes[18 * 32 + column], 0x05) << column;
    EXPECT_EQ(attributes[19 * 32 + column], 0x45) << column;
  }
  for (int row = 0; row < 10; ++row) EXPECT_EQ(attributes[row * 32 + 31], 0x01) << row;
  int set_bytes = 0;
  for (int i = 0; i < 6144; ++i) set_bytes += machine.memory[0x4000 + i] != 0;
  EXPECT_GT(set_bytes, 1000) << "the menu is drawn";
}

// The 47loader demonstration: the ROM loads a BASIC block whose machine code then reads a turbo
// block (pilot 2000 x 2168, bits of 543 and 1086 T-states) on its own and unpacks a screen from it.
void check_turbo_loader_demo() {
  REQUIRE_SHARED_FILE("programs/turbo-loader-demo.tzx");
  const Bytes file = read_file(shared_path("programs/turbo-loader-demo.tzx"));
  clear_machine();
  open_and_load(shared_path("programs/turbo-loader-demo.tzx"));
  EXPECT_EQ(headless_record().errors, Strings{});
  // The custom loader stores the block's bytes after its three lead bytes, each XOR 0x90, at
  // 0xE000: all 2874 of them arrived.
  constexpr size_t TURBO_DATA = 0x166 + 19;
  ASSERT_EQ(file[0x166], 0x11);
  ASSERT_GE(file.size(), TURBO_DATA + 3 + 2874);
  for (size_t i = 0; i < 2874; ++i)
    ASSERT_EQ(machine.memory[0xE000 + i], file[TURBO_DATA + 3 + i] ^ 0x90) << "byte " << i;
  run_frames(machine, 100);
  // The unpacked picture: eight colour bands of three character rows each (bright white, white,
  // bright yellow, yellow, bright cyan, cyan, bright green, green paper, black ink), with the
  // impossible triangle drawn over them.
  const uint8_t bands[8] = {0x78, 0x38, 0x70, 0x30, 0x68, 0x28, 0x60, 0x20};
  for (int row = 0; row < 24; ++row)
    for (int column = 0; column < 32; ++column)
      EXPECT_EQ(machine.memory[0x5800 + row * 32 + column], bands[row / 3]) << row << "," << column;
  EXPECT_EQ(fnv1a(machine.memory + 0x4000, 6144), 1556357451u) << "pixels as observed once unpacked";
}

TEST(RealPrograms, SgtHelmetWithTheStandardRom) {
  REQUIRE_ROM();
  check_sgt_helmet();
}

TEST(RealPrograms, TurboLoaderDemoWithTheStandardRom) {
  REQUIRE_ROM();
  check_turbo_loader_demo();
}

TEST(RealPrograms, BothWithTheFreeReplacementRom) {
  REQUIRE_OPENSE_ROM();
  check_sgt_helmet();
  check_turbo_loader_demo();
}

}  // namespace
