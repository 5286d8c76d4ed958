// Memory map, write protection of the ROM and the power-on state with the start-up banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cpu/cpu_state.h"
#include "data/reset_banner.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "data/crc32.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "test_support.h"

namespace {

// Writes below 0x4000 are dropped and reads there return what was already in memory, while both
// ends of RAM, 0x4000 and 0xFFFF, keep what is written.
TEST(Memory, WritesBelowRamAreDropped) {
  clear_machine();
  machine.memory[0x3FFF] = 0x11;
  mem_write(machine, 0x3FFF, 0x22);
  mem_write(machine, 0x4000, 0x33);
  mem_write(machine, 0xFFFF, 0x44);
  EXPECT_EQ(mem_read(machine, 0x3FFF), 0x11);
  EXPECT_EQ(mem_read(machine, 0x4000), 0x33);
  EXPECT_EQ(mem_read(machine, 0xFFFF), 0x44);
}

TEST(Reset, PowerOnStateAndBanner) {
  clear_machine();
  for (int i = 0; i < ROM_SIZE; ++i) machine.rom[i] = static_cast<uint8_t>(i * 7);
  std::fill(machine.memory, machine.memory + 0x10000, 0xAA);  // loaders may have written anything
  machine.border_colour = 3;
  machine.frame_count = 9;
  machine.ear_out = machine.mic_out = machine.tape_in = 1;
  // A negative clock and a nonzero PC let the reset's zeroing of both show.
  machine.cpu.t = -7;
  machine.cpu.pc = 0x1234;

  machine_reset(machine);
  // Comparing a copy taken after one reset with the state after a second one shows that the reset
  // depends on nothing it changes itself.
  const Machine once = machine;
  machine_reset(machine);
  EXPECT_TRUE(once == machine) << "a second reset changes nothing";

  // The reset copies the ROM into the first 16 KB of the flat memory, so the i * 7 pattern must
  // appear there byte for byte.
  EXPECT_TRUE(std::equal(machine.rom, machine.rom + ROM_SIZE, machine.memory));
  // Every key up; bit 6 follows the EAR output, which the reset leaves low.
  for (int row = 0; row < 8; ++row) EXPECT_EQ(port_in(machine, static_cast<uint16_t>(~(0x100 << row) & 0xFFFE)), 0xBF);
  // The 0xBF read from every half-row above needs this zero EAR output: bit 6 low, all five key
  // bits high.
  EXPECT_EQ(machine.ear_out | machine.mic_out | machine.tape_in, 0);
  EXPECT_EQ(machine.cpu.t, 0);
  EXPECT_EQ(machine.cpu.pc, 0);
  EXPECT_EQ(machine.cpu.sp, 0xF000);
  EXPECT_EQ(machine.border_colour, 3) << "reset leaves the border alone";
  EXPECT_EQ(machine.frame_count, 9);

  // The banner's own attributes cover the 32 columns of character row 0, and every other attribute
  // becomes 0x38, black on white.
  EXPECT_TRUE(std::equal(reset_banner_attributes, reset_banner_attributes + 32, machine.memory + 0x5800));
  EXPECT_EQ(machine.memory[0x5803], 0x42);
  EXPECT_EQ(machine.memory[0x580C], 0x47);
  EXPECT_TRUE(std::all_of(machine.memory + 0x5820, machine.memory + 0x5B00, [](uint8_t a) { return a == 0x38; }));
  for (int line = 0; line < 8; ++line) {
    EXPECT_TRUE(std::equal(reset_banner_pixels.begin() + line * 96, reset_banner_pixels.begin() + line * 96 + 96,
                           machine.memory + 0x4000 + 256 * line));
    // Pixel line `line` of the stripe triangle has its rightmost `line` pixels set.
    EXPECT_EQ(machine.memory[0x4000 + 256 * line], (1 << line) - 1);
    EXPECT_EQ(machine.memory[0x4000 + 256 * line + 31], (1 << line) - 1);
  }
  EXPECT_EQ(machine.memory[0x4060], 0xAA) << "pixels of character row 3 keep their contents";
  EXPECT_EQ(machine.memory[0x5B00], 0xAA) << "the rest of RAM keeps its contents";
  // The name occupies columns 12-19 of row 0: its letters are not empty.
  int name_pixels = 0;
  // Of the 64 bytes in columns 12 to 19 over the 8 lines, more than 20 must be nonzero.
  for (int line = 0; line < 8; ++line)
    for (int column = 12; column < 20; ++column) name_pixels += machine.memory[0x4000 + 256 * line + column] != 0;
  EXPECT_GT(name_pixels, 20);
}

TEST(Rom, LoadsTheStandardImageAndRefusesWrongSizes) {
  REQUIRE_ROM();
  EXPECT_TRUE(rom_is_standard(machine.rom));
  static const uint8_t first[8] = {0xF3, 0xAF, 0x11, 0xFF, 0xFF, 0xC3, 0xCB, 0x11};
  EXPECT_TRUE(std::equal(first, first + 8, machine.rom));
  EXPECT_EQ(crc32_of(machine.rom, ROM_SIZE), 0xDDEE531Fu);

  std::string error;
  // A file that cannot be opened fails, and the error names its path.
  EXPECT_FALSE(rom_load("/nonexistent/48.rom", machine.rom, error));
  EXPECT_NE(error.find("/nonexistent/48.rom"), std::string::npos) << error;
  // A 9-byte file fails with an error that names the size it needs, 16384.
  const std::string short_rom = std::string(TOLLVANE_BINARY_DIR) + "/short.rom";
  std::FILE* f = std::fopen(short_rom.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("too short", f);
  std::fclose(f);
  EXPECT_FALSE(rom_load(short_rom.c_str(), machine.rom, error));
  EXPECT_NE(error.find("16384"), std::string::npos) << error;
}

}  // namespace
