// The help picture: its stream, the run-length decoder and showing it.
#include <set>

#include "machine/rom.h"

#include "shell/shell.h"
#include "host_fixture.h"

namespace {

std::vector<uint8_t> decode(const std::vector<uint8_t>& stream, size_t capacity) {
  std::vector<uint8_t> out(capacity + 8, 0xEE);  // guard bytes after the capacity
  size_t written = help_decode(stream.data(), stream.size(), out.data(), capacity);
  for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the end";
  out.resize(written);
  return out;
}

TEST(HelpImage, DecodesToExactlyOnePictureAndEndsThere) {
  ASSERT_GT(help_image_size, 2u);
  EXPECT_EQ(help_image[0], 0xFF);
  EXPECT_EQ(help_image[help_image_size - 1], 0x20);
  // Counted without the decoder: the stream's pixels add up to 320 x 240 exactly at its end code.
  size_t pixels = 0;
  size_t end = 0;
  while (help_image[end] != 0x20) {
    pixels += help_image[end] < 0x20 ? 1 : help_image[end] - 31u;
    ++end;
  }
  EXPECT_EQ(pixels, 76800u);
  EXPECT_EQ(end, help_image_size - 1);

  std::vector<uint8_t> stream(help_image, help_image + help_image_size);
  std::vector<uint8_t> picture = decode(stream, 76800);
  ASSERT_EQ(picture.size(), 76800u);
  EXPECT_TRUE(std::all_of(picture.begin(), picture.begin() + 224, [](uint8_t p) { return p == 0; }));
  const std::set<uint8_t> allowed = {0, 2, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  std::set<uint8_t> used(picture.begin(), picture.end());
  for (uint8_t colour : used) EXPECT_TRUE(allowed.count(colour)) << int(colour);
  EXPECT_GE(used.size(), 8u) << "a picture, not a blank";
}

TEST(HelpImage, DecoderCodes) {
  struct Case {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {{0x21, 0x20}, {0, 0}},                      // a run of two
      {{0x05, 0x00, 0x20}, {5, 5}},                // 0x00 keeps the colour
      {{0x02, 0x02, 0x20}, {2, 0}},                // XOR in, XOR out
      {{0x03, 0x22, 0x06, 0x20}, {3, 3, 3, 3, 5}}, // runs use the current colour
      {{0x21, 0x20, 0x21}, {0, 0}},                // nothing after the end code
      {{0x0A, 0x21}, {10, 10, 10}},                // no end code: stops at the stream's end
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.stream, 100), c.pixels);
}

TEST(HelpImage, DecoderNeverWritesPastThePicture) {
  std::vector<uint8_t> too_long(400, 0xFF);  // 89600 pixels, no end code
  too_long[1] = 0x07;
  EXPECT_EQ(decode(too_long, 76800).size(), 76800u);
  EXPECT_EQ(decode({0x30, 0x01, 0x20}, 10).size(), 10u);
}

TEST(HelpScreen, ShowHelpPausesDrawsPresentsAndMarks) {
  clear_host();
  std::fill_n(machine.video.framebuffer, 76800, 0xEE);
  show_help();
  EXPECT_EQ(app.shell.paused, 1);
  EXPECT_EQ(app.shell.help_shown, 1);
  EXPECT_EQ(headless_record().titles, std::vector<std::string>{"tollvane (Paused)"});
  EXPECT_EQ(headless_record().presents, 1);
  EXPECT_EQ(std::count(machine.video.framebuffer, machine.video.framebuffer + 76800, 0xEE), 0);
}

TEST(HelpScreen, NamesTheRomInUseInTheRomsOwnLetters) {
  clear_host();
  REQUIRE_ROM();
  std::vector<uint8_t> stored(76800);
  help_decode(help_image, help_image_size, stored.data(), stored.size());
  shell_show_rom("48.rom");
  show_help();
  const uint8_t* shown = machine.video.framebuffer;
  // "ROM: 48.rom" at (34, 65): each cell is the ROM's glyph in the notes' grey on black, and the
  // rest of the picture is the stored one.
  const std::string label = "ROM: 48.rom";
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const int column = (x - 34) / 8;
      const bool in_label = y >= 65 && y < 73 && x >= 34 && column < static_cast<int>(label.size());
      uint8_t expected = stored[y * 320 + x];
      if (in_label) {
        const uint8_t glyph_row = machine.rom[0x3D00 + (label[column] - 0x20) * 8 + (y - 65)];
        expected = (glyph_row & (0x80 >> ((x - 34) % 8))) ? 17 : 0;
      }
      ASSERT_EQ(shown[y * 320 + x], expected) << x << "," << y;
    }
  // The label's space was empty in the stored picture, and the label draws something.
  for (int y = 65; y < 73; ++y)
    for (int x = 34; x < 34 + 8 * 19; ++x) EXPECT_EQ(stored[y * 320 + x], 0) << x << "," << y;
  EXPECT_GT(std::count(shown + 65 * 320, shown + 73 * 320, 17), 50);

  // A long name is cut to the free space, and the key list beside it is left alone.
  shell_show_rom("a-very-long-rom-file-name.rom");
  show_help();
  for (int y = 65; y < 73; ++y)
    for (int x = 34 + 8 * 19; x < 320; ++x) ASSERT_EQ(shown[y * 320 + x], stored[y * 320 + x]) << x << "," << y;
}

}  // namespace
