// The screen renderer: display-file addressing, attribute colours, flash phase, border, palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "machine/machine.h"
#include "test_support.h"
#include "video/renderer.h"

namespace {

// Each test starts from clear_machine, so the shared machine is a 48K with nothing recorded,
// whatever the previous test left in its memory or framebuffer.
class Renderer : public ::testing::Test {
 protected:
  void SetUp() override { clear_machine(); }

  static const uint8_t* row(int r) { return machine.video.framebuffer + r * SCREEN_WIDTH; }
  // Display line y sits DISPLAY_TOP rows down and DISPLAY_LEFT pixels in, so display_line(0)[0] is
  // the top-left paper pixel.
  static const uint8_t* display_line(int y) { return row(y + DISPLAY_TOP) + DISPLAY_LEFT; }
  // Fills all 768 attribute bytes, one per 8x8 cell, from 0x5800.
  static void paint_attributes(uint8_t value) { std::memset(machine.memory + 0x5800, value, 768); }
};

TEST_F(Renderer, DisplayLinesStartWhereTheUlaInterleavesThem) {
  struct Case {
    int y;
    uint16_t first_byte;
  };
  // The address is 0x4000 + ((y & 0xC0) << 5) + ((y & 7) << 8) + ((y & 0x38) << 2); for y = 63
  // that is 0x4000 + 0 + 0x700 + 0xE0 = 0x47E0.
  const Case cases[] = {{0, 0x4000}, {1, 0x4100}, {7, 0x4700}, {8, 0x4020},
                        {63, 0x47E0}, {64, 0x4800}, {128, 0x5000}, {191, 0x57E0}};
  for (const Case& c : cases) {
    // Clearing again per case removes the previous case's byte, so only one byte is set.
    clear_machine();
    paint_attributes(0x38);  // black ink on white paper
    // 0x81 sets bits 7 and 0, which are pixels 0 and 7 of column 0, so exactly two black ink
    // pixels appear on the expected line.
    machine.memory[c.first_byte] = 0x81;
    render_screen(machine);
    for (int y = 0; y < 192; ++y) {
      const uint8_t* line = display_line(y);
      const int ink_pixels = static_cast<int>(std::count(line, line + 256, 0));
      if (y == c.y) {
        EXPECT_EQ(ink_pixels, 2) << "line " << y;
        EXPECT_EQ(line[0], 0) << "line " << y;
        EXPECT_EQ(line[7], 0) << "line " << y;
      } else {
        EXPECT_EQ(ink_pixels, 0) << "byte 0x" << std::hex << c.first_byte << " also shows on line "
                                 << std::dec << y;
      }
    }
  }
}

// With one bitmap byte set at a time, each must light a single pixel, and the 6144 addresses must
// land in 6144 distinct cells (192 lines x 32 columns), so the mapping is one-to-one.
TEST_F(Renderer, EveryDisplayByteShowsInExactlyOneCell) {
  paint_attributes(0x38);
  std::set<int> cells;  // y * 32 + column
  uint8_t line[256];
  for (int address = 0x4000; address < 0x5800; ++address) {
    machine.memory[address] = 0x80;
    int found = 0;
    for (int y = 0; y < 192; ++y) {
      render_line(machine, y, line);
      for (int x = 0; x < 256; ++x)
        if (line[x] == 0) {
          ++found;
          cells.insert(y * 32 + x / 8);
          EXPECT_EQ(x % 8, 0) << "bit 7 is the leftmost pixel";
        }
    }
    EXPECT_EQ(found, 1) << "address 0x" << std::hex << address;
    // Clearing the byte again keeps the next address's pixel the only one lit.
    machine.memory[address] = 0;
  }
  EXPECT_EQ(cells.size(), 6144u);
}

TEST_F(Renderer, AttributesChooseInkPaperAndBright) {
  struct Case {
    uint8_t attribute, pixels;
    uint8_t expected[8];
  };
  // Ink is bits 0-2, paper bits 3-5, and bright (bit 6) adds 8 to both; 0x4A gives ink 2 + 8 = 10
  // and paper 1 + 8 = 9, and 0x0F shows paper on its four high bits.
  const Case cases[] = {
      {0x38, 0x80, {0, 7, 7, 7, 7, 7, 7, 7}},       // black ink, white paper
      {0x0A, 0xF0, {2, 2, 2, 2, 1, 1, 1, 1}},       // red ink, blue paper
      {0x4A, 0x0F, {9, 9, 9, 9, 10, 10, 10, 10}},   // bright lifts both to 8..15
      {0x47, 0xAA, {15, 8, 15, 8, 15, 8, 15, 8}},   // bright white on bright black
      {0x3F, 0x55, {7, 7, 7, 7, 7, 7, 7, 7}},       // ink and paper both white
  };
  for (const Case& c : cases) {
    machine.memory[0x57FF] = c.pixels;  // last cell of the screen
    machine.memory[0x5AFF] = c.attribute;
    uint8_t line[256];
    render_line(machine, 191, line);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(line[248 + i], c.expected[i]) << "attribute 0x" << std::hex << int(c.attribute) << " pixel " << i;
  }
}

TEST_F(Renderer, FlashSwapsInkAndPaperWhileFrameCountBit4IsSet) {
  machine.memory[0x4000] = 0xF0;
  machine.memory[0x5800] = 0xC7;  // flash, bright, paper 0, ink 7
  // Bit 4 of the frame count is set for frames 16-31, 48-63 and so on, so inversion alternates
  // every 16 frames across all 256 values.
  for (int frame = 0; frame < 256; ++frame) {
    machine.frame_count = static_cast<uint8_t>(frame);
    uint8_t line[256];
    render_line(machine, 0, line);
    const bool inverted = (frame / 16) % 2 == 1;
    EXPECT_EQ(line[0], inverted ? 8 : 15) << "frame " << frame;  // set bit
    EXPECT_EQ(line[7], inverted ? 15 : 8) << "frame " << frame;  // clear bit
  }
  machine.memory[0x5800] = 0x47;  // the same without flash never inverts
  // Frame 16 would invert a flashing cell, so a plain 15 shows that flash alone causes it.
  machine.frame_count = 16;
  uint8_t line[256];
  render_line(machine, 0, line);
  EXPECT_EQ(line[0], 15);
}

TEST_F(Renderer, FullRedrawDrawsBorderFromBorderLinesOverTheHelpPicture) {
  paint_attributes(0x38);
  // Filling every byte with 19 first proves render_screen rewrites every pixel: the border comes
  // from border_lines (5) and the paper is white (7).
  std::memset(machine.video.framebuffer, 19, sizeof machine.video.framebuffer);  // help colours
  fill_border_lines(machine, 5);
  render_screen(machine);
  for (int r = 0; r < SCREEN_HEIGHT; ++r) {
    const bool border_row = r < 24 || r >= 216;
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const bool border = border_row || x < 32 || x >= 288;
      ASSERT_EQ(row(r)[x], border ? 5 : 7) << "row " << r << " column " << x;
    }
  }

  // Each row takes its own entry, as the loading stripes need.
  for (int r = 0; r < SCREEN_HEIGHT; ++r) machine.video.border_lines[r] = static_cast<uint8_t>(r % 8);
  // Rows 0 and 319 are border pixels on every row, so each must take its own border_lines entry.
  render_screen(machine);
  for (int r = 0; r < SCREEN_HEIGHT; ++r) {
    EXPECT_EQ(row(r)[0], r % 8) << "row " << r;
    EXPECT_EQ(row(r)[319], r % 8) << "row " << r;
  }
}

TEST(Palette, UlaColoursHelpShadesAndBlackRest) {
  struct Case {
    int index;
    uint8_t red, green, blue;
  };
  // Plain colours use 0xB4, bright ones 0xFF with bright black still black, and 16-19 are the
  // extra shades.
  const Case cases[] = {
      {0, 0, 0, 0},          {1, 0, 0, 0xB4},       {2, 0xB4, 0, 0},       {4, 0, 0xB4, 0},
      {5, 0, 0xB4, 0xB4},    {7, 0xB4, 0xB4, 0xB4}, {8, 0, 0, 0},          {11, 0xFF, 0, 0xFF},
      {14, 0xFF, 0xFF, 0},   {15, 0xFF, 0xFF, 0xFF}, {16, 0x40, 0x40, 0x40}, {17, 0x80, 0x80, 0x80},
      {18, 0xC0, 0xC0, 0xC0}, {19, 0xFF, 0xA0, 0xA0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palette[c.index].red, c.red) << c.index;
    EXPECT_EQ(palette[c.index].green, c.green) << c.index;
    EXPECT_EQ(palette[c.index].blue, c.blue) << c.index;
    EXPECT_EQ(palette[c.index].zero, 0) << c.index;
  }
  // Every entry beyond 19 must be black.
  for (int i = 20; i < 256; ++i)
    EXPECT_TRUE(palette[i].red == 0 && palette[i].green == 0 && palette[i].blue == 0) << i;
}

}  // namespace
