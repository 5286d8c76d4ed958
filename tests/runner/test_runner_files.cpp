// The headless runner with a file to open and a snapshot to write, run as a script would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cpu/cpu_state.h"
#include "machine/memory.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media/media_test_files.h"
#include "screen_text.h"
#include "test_support.h"

namespace {

std::string runner() { return std::string(TOLLVANE_BINARY_DIR) + "/tollvane-run"; }

// The runner's exit status, with its standard error written to stderr_path.
int run(const std::string& arguments, const std::string& stderr_path) {
  const std::string command = runner() + " --rom " + shared_path("roms/48.rom") + " " + arguments + " 2>" + stderr_path;
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << command;
  return WEXITSTATUS(status);
}

std::string read_text(const std::filesystem::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(RunnerFiles, SnapshotInIsSnapshotOut) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  clear_machine();
  CpuState& cpu = machine.cpu;
  cpu.af = 0x1234;
  cpu.hl = 0xBEEF;
  cpu.pc = 0x8000;
  cpu.sp = 0xFF00;
  cpu.r = 0x85;
  cpu.iff = IFF1_BIT | IFF2_BIT | (1 << 1);
  machine.border_colour = 4;
  for (uint32_t a = 0x4000; a < 0x10000; ++a) machine.memory[a] = static_cast<uint8_t>(a ^ (a >> 7));
  const std::string in = (folder / "in.z80").string();
  const std::string out = (folder / "out.z80").string();
  snapshot_save_to(in.c_str());
  // No frames: what was loaded is saved again, byte for byte.
  EXPECT_EQ(run(in + " --save-z80 " + out, (folder / "stderr").string()), 0);
  EXPECT_EQ(read_file(out), read_file(in));
  EXPECT_EQ(read_text(folder / "stderr"), "");
}

// A .sna file runs from where its stack says: a program at 0x8000 that fills the top pixel row
// of the screen and then spins, with interrupts off.
TEST(RunnerFiles, SnaFileRunsAndSavesBack) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  Bytes file(SNA_FILE_SIZE, 0);
  file[23] = 0x00;  // SP 0xF000, which holds the program counter 0x8000
  file[24] = 0xF0;
  file[25] = 1;     // interrupt mode 1, interrupts off
  file[26] = 4;     // green border
  const Bytes program{0x21, 0x00, 0x40,  // LD HL,0x4000
                      0x36, 0xFF,        // loop: LD (HL),0xFF
                      0x2C,              // INC L
                      0x20, 0xFB,        // JR NZ,loop
                      0x18, 0xFE};       // JR $
  std::copy(program.begin(), program.end(), file.begin() + SNA_HEADER_SIZE + 0x8000 - 0x4000);
  file[SNA_HEADER_SIZE + 0xF000 - 0x4000 + 1] = 0x80;
  const std::string in = write_file(folder / "prog.sna", file);
  const std::string scr = (folder / "out.scr").string();
  EXPECT_EQ(run(in + " --frames 2 --save-scr " + scr, (folder / "stderr").string()), 0);
  EXPECT_EQ(read_text(folder / "stderr"), "");
  const Bytes screen = read_file(scr);
  ASSERT_EQ(screen.size(), 6912u);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(screen[i], 0xFF) << i;
  EXPECT_EQ(screen[256], 0x00);

  // No frames: what was loaded is saved again, byte for byte, and so is an upper-case name.
  const std::string out = (folder / "out.sna").string();
  EXPECT_EQ(run(in + " --save-sna " + out, (folder / "stderr").string()), 0);
  EXPECT_EQ(read_file(out), file);
  const std::string upper = write_file(folder / "PROG.SNA", file);
  EXPECT_EQ(run(upper + " --save-sna " + out, (folder / "stderr").string()), 0);
  EXPECT_EQ(read_file(out), file);
}

// A block as the ROM saves it: flag byte, payload, XOR checksum.
Bytes rom_block(uint8_t flag, const Bytes& payload) {
  Bytes out{flag};
  append(out, payload);
  uint8_t sum = 0;
  for (const uint8_t b : out) sum ^= b;
  out.push_back(sum);
  return tap_block(out);
}

TEST(RunnerFiles, TapeLoadsBeforeTheFramesRun) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  // 10 PRINT "RUNNER", as tokens (0xF5 is PRINT), saved with auto-start at line 10.
  const Bytes program{0x00, 0x0A, 0x0A, 0x00, 0xF5, '"', 'R', 'U', 'N', 'N', 'E', 'R', '"', 0x0D};
  Bytes header{0x00, 'r', 'u', 'n', 'n', 'e', 'r', ' ', ' ', ' ', ' '};
  append_u16(header, static_cast<uint32_t>(program.size()));
  append_u16(header, 10);
  append_u16(header, static_cast<uint32_t>(program.size()));
  Bytes file = rom_block(0x00, header);
  append(file, rom_block(0xFF, program));
  write_file(folder / "program.tap", file);
  const std::string out = (folder / "out.z80").string();
  EXPECT_EQ(run((folder / "program.tap").string() + " --frames 20 --fast --save-z80 " + out, (folder / "stderr").string()), 0);
  const Bytes snapshot = read_file(out);
  ASSERT_EQ(snapshot.size(), 49182u);
  // The program ran: the screen of the saved snapshot shows the loader's and BASIC's reports.
  clear_machine();
  machine_reset(machine);
  std::copy(snapshot.begin() + 30, snapshot.begin() + 30 + 6912, machine.memory + 0x4000);
  EXPECT_EQ(trimmed(screen_row_text(1)), "Program: runner");
  EXPECT_EQ(trimmed(screen_row_text(2)), "RUNNER");
  EXPECT_EQ(trimmed(screen_row_text(23)), "0 OK, 10:1");
}

TEST(RunnerFiles, ScreenFileStaysOnShow) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  Bytes image(SCREEN_FILE_SIZE);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3);
  write_file(folder / "pic.SCR", image);
  const std::string out = (folder / "out.scr").string();
  // Without the pause the ROM's start-up would clear the display within these frames.
  for (const char* mode : {"", " --fast"}) {
    EXPECT_EQ(run((folder / "pic.SCR").string() + " --frames 200" + mode + " --save-scr " + out,
                  (folder / "stderr").string()),
              0);
    EXPECT_EQ(read_file(out), image) << mode;
  }
}

TEST(RunnerFiles, ErrorBoxesSetTheExitStatus) {
  REQUIRE_ROM();
  const auto folder = test_folder();
  struct Case {
    std::string arguments;
    std::string printed;
  };
  write_file(folder / "bad.tzx", {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 0x02, 0x00});
  write_file(folder / "short.sna", Bytes(100, 0));
  const Case cases[] = {
      {(folder / "absent.tap").string(), "Error: cannot open snapshot file\n"},
      {(folder / "notes.txt").string(), "Error: unsupported file type\n"},
      {(folder / "bad.tzx").string() + " --frames 2", "Error: TZX signature or version number invalid\n"},
      {"--save-z80 " + (folder / "no_folder" / "x.z80").string(), "Error: cannot open snapshot file\n"},
      {(folder / "short.sna").string(), "Error: SNA file is not 49179 bytes long\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.arguments, (folder / "stderr").string()), 1) << c.arguments;
    EXPECT_EQ(read_text(folder / "stderr"), c.printed) << c.arguments;
  }
  // Two files, or an option without its value, are a usage error.
  EXPECT_EQ(run("a.tap b.tap", (folder / "stderr").string()), 2);
  EXPECT_EQ(run("--save-z80", (folder / "stderr").string()), 2);
}

}  // namespace
