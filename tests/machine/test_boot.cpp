// The ROM starts up to its copyright message, through the headless runner as a user would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/memory.h"
#include "screen_text.h"
#include "test_support.h"

namespace {

std::string runner() { return std::string(TOLLVANE_BINARY_DIR) + "/tollvane-run"; }

TEST(Boot, RunnerSavesTheCopyrightScreen) {
  REQUIRE_ROM();  // also puts the ROM's character set into machine.rom for the matching below
  const std::string out = std::string(TOLLVANE_BINARY_DIR) + "/boot_test.scr";
  std::remove(out.c_str());
  const std::string command =
      runner() + " --rom " + shared_path("roms/48.rom") + " --frames 200 --save-scr " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream file(out, std::ios::binary);
  const std::vector<uint8_t> screen((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(screen.size(), 6912u);
  clear_machine();
  machine_reset(machine);  // the ROM's character set at 0x3D00 for the matching
  EXPECT_EQ(trimmed(screen_row_text(screen.data(), 23)), "\xC2\xA9 1982 Sinclair Research Ltd");
  for (int column = 0; column < 32; ++column)
    EXPECT_EQ(screen[6144 + 23 * 32 + column], 0x38) << "black ink on white paper, column " << column;
  for (int row = 0; row < 23; ++row) EXPECT_EQ(trimmed(screen_row_text(screen.data(), row)), "") << "row " << row;
}

TEST(Boot, RunnerRefusesBadArguments) {
  for (const char* args : {"--frames", "--frames x", "--frames -3", "--bogus", "--save-scr"}) {
    const std::string command = runner() + " " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << args;
  }
}

}  // namespace
