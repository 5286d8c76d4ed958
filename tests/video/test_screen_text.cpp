// Reading the screen as text: cells against the character set in either polarity, the set CHARS
// points at, cells that match nothing, and looking for text that wraps from row to row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/screen_text.h"

namespace {

constexpr uint16_t ROM_FONT = 0x3D00;
constexpr uint16_t SYS_CHARS = 0x5C36;

// A 64 KB address space whose ROM font gives every character its own pattern (the code in the
// top line, its complement below), with CHARS pointing at that font as after a reset.
struct FakeMemory {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(65536, 0);

  FakeMemory() {
    for (int code = 0x21; code <= 0x7F; ++code) write_glyph(ROM_FONT, code, glyph_line(code));
    set_chars(ROM_FONT - 256);
  }

  static std::vector<uint8_t> glyph_line(int code) {
    return {static_cast<uint8_t>(code), 0x00, static_cast<uint8_t>(~code), 0x18, 0x18, 0x00, 0x42, 0x00};
  }
  void write_glyph(uint16_t font, int code, const std::vector<uint8_t>& lines) {
    for (int i = 0; i < 8; ++i) bytes[static_cast<uint16_t>(font + (code - 0x20) * 8 + i)] = lines[i];
  }
  void set_chars(uint16_t value) {
    bytes[SYS_CHARS] = static_cast<uint8_t>(value);
    bytes[SYS_CHARS + 1] = static_cast<uint8_t>(value >> 8);
  }
  // Puts eight pixel lines into a cell, inverted if asked.
  void put_cell(int row, int column, const std::vector<uint8_t>& lines, bool inverse = false) {
    for (int line = 0; line < 8; ++line) {
      const int y = row * 8 + line;
      const int address = 0x4000 + ((y & 0xC0) << 5) + ((y & 0x07) << 8) + ((y & 0x38) << 2) + column;
      bytes[address] = static_cast<uint8_t>(inverse ? ~lines[line] : lines[line]);
    }
  }
  void print(int row, int column, const std::string& text, bool inverse = false) {
    for (const char c : text) {
      const auto code = static_cast<uint8_t>(c);
      put_cell(row, column++, code == ' ' ? std::vector<uint8_t>(8, 0) : glyph_line(code), inverse);
    }
  }
  ScreenText read() const {
    ScreenText text;
    screen_text_read(bytes.data(), text);
    return text;
  }
};

TEST(ScreenText, CellsReadInEitherPolarityAndUnknownOnesAsQuestionMarks) {
  FakeMemory memory;
  memory.print(0, 0, "10 PRINT \"HI\"");
  memory.print(1, 3, "OK", true);                    // paper on ink, as a cursor or a menu bar shows
  memory.put_cell(2, 0, std::vector<uint8_t>(8, 0xFF));  // a solid block: blank in ink
  memory.put_cell(2, 1, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});  // no glyph
  memory.print(3, 0, std::string("\x60 1982 ^") + '\x7F');
  memory.print(4, 31, "?");
  const ScreenText text = memory.read();
  EXPECT_EQ(screen_text_row(text, 0), "10 PRINT \"HI\"");
  EXPECT_EQ(screen_text_row(text, 1), "   OK");
  EXPECT_EQ(screen_text_row(text, 2), " ?");
  EXPECT_EQ(screen_text_row(text, 3), "\xC2\xA3 1982 ^\xC2\xA9");
  EXPECT_EQ(screen_text_row(text, 4), std::string(31, ' ') + "?");
  EXPECT_EQ(screen_text_row(text, 23), "");
  EXPECT_EQ(text.cells[2][1], TEXT_UNKNOWN);
  EXPECT_EQ(text.cells[4][31], '?');  // a real question mark is not the unknown cell
  // The quick test agrees with the full reading: every code read is seen, others are not.
  for (int code = 0x21; code <= 0x7F; ++code) {
    bool read = false;
    for (const auto& row : text.cells)
      for (const uint8_t cell : row) read = read || cell == code;
    EXPECT_EQ(screen_text_shows_code(memory.bytes.data(), static_cast<uint8_t>(code)), read) << code;
  }
}

TEST(ScreenText, TheCharacterSetThatCharsNamesComesFirst) {
  FakeMemory memory;
  // A font of its own in RAM, where 'A' looks like the ROM's 'Z'; the ROM's 'B' is still read.
  constexpr uint16_t RAM_FONT = 0xF000;
  memory.set_chars(RAM_FONT - 256);
  memory.write_glyph(RAM_FONT, 'A', FakeMemory::glyph_line('Z'));
  memory.print(0, 0, "ZB");
  EXPECT_EQ(screen_text_row(memory.read(), 0), "AB");
  EXPECT_TRUE(screen_text_shows_code(memory.bytes.data(), 'A'));
  EXPECT_TRUE(screen_text_shows_code(memory.bytes.data(), 'Z')) << "the quick test may say yes, never a wrong no";
}

TEST(ScreenText, TextIsFoundInARowAndAcrossTheWrapToTheNext) {
  FakeMemory memory;
  memory.print(5, 28, "HELL");  // the end of row 5 ...
  memory.print(6, 0, "O WORLD");  // ... and the start of row 6, as printing wraps
  const ScreenText text = memory.read();
  std::string codes;
  for (const char* found : {"HELLO WORLD", "HELL", "", "O W"}) {
    ASSERT_TRUE(screen_text_codes(found, codes, nullptr)) << found;
    EXPECT_TRUE(screen_text_contains(text, codes)) << found;
  }
  for (const char* absent : {"HELL O", "WORLDS", "hello"}) {
    ASSERT_TRUE(screen_text_codes(absent, codes, nullptr)) << absent;
    EXPECT_FALSE(screen_text_contains(text, codes)) << absent;
  }
}

TEST(ScreenText, TextToLookForMapsOntoTheCharacterSet) {
  std::string codes;
  size_t bad = 99;
  ASSERT_TRUE(screen_text_codes("\xC2\xA3" "5 \xC2\xA9 ^\xE2\x86\x91", codes, &bad));
  EXPECT_EQ(codes, std::string("\x60" "5 \x7F \x5E\x5E"));
  struct Case {
    const char* text;
    size_t offset;
  };
  // The backquote's place holds the pound sign; no other character outside the set can show.
  for (const Case c : {Case{"ab`", 2}, Case{"x\xC3\xA9", 1}, Case{"tab\there", 3}, Case{"bad\xFF", 3}, Case{"cut\xC2", 3}}) {
    bad = 99;
    EXPECT_FALSE(screen_text_codes(c.text, codes, &bad)) << c.text;
    EXPECT_EQ(bad, c.offset) << c.text;
  }
}

}  // namespace
