// Files handed over in memory: the name picks the loader, the bytes are the file, and what
// happens is what opening the same file from disk does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "machine/scheduler.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media_test_files.h"
#include "test_support.h"

namespace {

using Strings = std::vector<std::string>;

// A version-1 snapshot: PC 0x1234, border 3, RAM filled with fill.
Bytes z80_file(uint8_t fill) {
  Bytes file(30, 0);
  file[6] = 0x34;
  file[7] = 0x12;
  file[12] = 3 << 1;
  append(file, Bytes(49152, fill));
  return file;
}

// What a load leaves behind that the tests compare between the two ways in.
struct Outcome {
  Strings errors;
  Strings titles;
  uint16_t pc;
  uint8_t paused;
  std::vector<uint8_t> memory;
};

Outcome outcome() {
  return {headless_record().errors, headless_record().titles, machine.cpu.pc, static_cast<uint8_t>(app.shell.paused),
          std::vector<uint8_t>(machine.memory, machine.memory + sizeof machine.memory)};
}

void start_machine() {
  clear_machine();
  std::memset(machine.memory + 0x4000, 0x77, 0xC000);
  machine.cpu.pc = 0x8000;
}

TEST(OpenFileBytes, SameOutcomeAsTheFile) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  Bytes screen(SCREEN_FILE_SIZE + 10);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 3);
  Bytes sna(SNA_FILE_SIZE, 0x3C);
  sna[25] = 1;
  struct Case {
    std::string name;
    Bytes bytes;
    Strings errors;
  };
  const Case cases[] = {
      {"game.z80", z80_file(0x5C), {}},
      {"GAME.Z80", z80_file(0x00), {}},
      {"game.sna", sna, {}},
      {"GAME.SNA", Bytes(10, 0), {"SNA file is not 49179 bytes long"}},
      {"pic.scr", screen, {}},
      {"short.SCR", Bytes(100, 0x81), {}},
      {"empty.tap", {}, {}},  // reset, LOAD "" typed, waiting for a tape
      {"broken.tap", {0x05, 0x00, 0xFF}, {"tape file corrupt"}},
      {"bad.tzx", tzx_header(2, 0), {"TZX signature or version number invalid"}},
      {"notes.txt", {1, 2, 3}, {"unsupported file type"}},
      {"x.Tap", {}, {"unsupported file type"}},
      {".z80", z80_file(1), {"unknown file type"}},
  };
  for (const Case& c : cases) {
    start_machine();
    open_file_bytes(c.name.c_str(), c.bytes.data(), c.bytes.size());
    finish_tape_load();
    const Outcome from_bytes = outcome();
    EXPECT_EQ(from_bytes.errors, c.errors) << c.name;

    start_machine();
    const std::string path = write_file(folder / c.name, c.bytes);
    open_file(c.name == ".z80" ? ".z80" : path.c_str());
    finish_tape_load();
    const Outcome from_file = outcome();
    EXPECT_EQ(from_bytes.errors, from_file.errors) << c.name;
    EXPECT_EQ(from_bytes.titles, from_file.titles) << c.name;
    EXPECT_EQ(from_bytes.pc, from_file.pc) << c.name;
    EXPECT_EQ(from_bytes.paused, from_file.paused) << c.name;
    EXPECT_TRUE(from_bytes.memory == from_file.memory) << c.name;
  }
}

TEST(OpenFileBytes, LoadersTakeWhatTheBytesHold) {
  start_machine();
  const Bytes z80 = z80_file(0x5C);
  open_file_bytes("game.z80", z80.data(), z80.size());
  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_EQ(machine.cpu.pc, 0x1234);
  EXPECT_EQ(machine.border_colour, 3);
  EXPECT_EQ(machine.memory[0xFFFF], 0x5C);
  EXPECT_EQ(headless_record().titles, (Strings{"tollvane (Loading)", "tollvane"}));

  // A short screen replaces only what it holds and leaves the emulator paused on it.
  start_machine();
  const Bytes screen(100, 0x81);
  open_file_bytes("short.scr", screen.data(), screen.size());
  EXPECT_EQ(machine.memory[0x4000 + 99], 0x81);
  EXPECT_EQ(machine.memory[0x4000 + 100], 0x77);
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_EQ(headless_record().titles.back(), "tollvane (Paused)");

  // An empty buffer with no data pointer at all is an empty file.
  start_machine();
  open_file_bytes("nothing.scr", nullptr, 0);
  EXPECT_EQ(headless_record().errors, Strings{});
  EXPECT_EQ(machine.memory[0x4000], 0x77);
}

}  // namespace
