// Reading text off the screen: the display file's character cells against the printing
// character set, the way a person reads the screen.
#include "video/screen_text.h"

#include <algorithm>
#include <array>

#include "data/utf8.h"

namespace {

constexpr uint16_t DISPLAY_FILE = 0x4000;
constexpr uint16_t ROM_FONT = 0x3D00;   // glyph of the space, the first printable character
constexpr uint16_t SYS_CHARS = 0x5C36;  // system variable: the character set's address - 256
constexpr int FIRST_CODE = 0x20;
constexpr int GLYPHS = 96;              // 0x20-0x7F
constexpr uint8_t CODE_UP_ARROW = 0x5E;
constexpr uint8_t CODE_POUND = 0x60;
constexpr uint8_t CODE_COPYRIGHT = 0x7F;

struct Glyph {
  uint64_t pattern;  // the eight pixel bytes, top line in the high byte
  uint16_t rank;     // lower is preferred when two glyphs look the same
  uint8_t code;
};

// Both polarities of both character sets: the one CHARS names first, the ROM's second.
using GlyphTable = std::array<Glyph, 4 * GLYPHS>;

uint64_t glyph_at(const uint8_t* memory, uint16_t address) {
  uint64_t pattern = 0;
  for (int line = 0; line < 8; ++line)
    pattern = pattern << 8 | memory[static_cast<uint16_t>(address + line)];
  return pattern;
}

// Where the character set CHARS names starts (its space), then the ROM's.
std::array<uint16_t, 2> font_addresses(const uint8_t* memory) {
  const uint16_t chars = static_cast<uint16_t>(memory[SYS_CHARS] | memory[SYS_CHARS + 1] << 8);
  return {static_cast<uint16_t>(chars + 256), ROM_FONT};
}

void build_table(const uint8_t* memory, GlyphTable& table) {
  const std::array<uint16_t, 2> fonts = font_addresses(memory);
  int n = 0;
  for (int font = 0; font < 2; ++font) {
    for (int i = 0; i < GLYPHS; ++i) {
      const uint64_t pattern = glyph_at(memory, static_cast<uint16_t>(fonts[font] + i * 8));
      const auto code = static_cast<uint8_t>(FIRST_CODE + i);
      table[n++] = {pattern, static_cast<uint16_t>(font * 2 * GLYPHS + i), code};
      table[n++] = {~pattern, static_cast<uint16_t>((font * 2 + 1) * GLYPHS + i), code};
    }
  }
  std::sort(table.begin(), table.end(), [](const Glyph& a, const Glyph& b) {
    return a.pattern != b.pattern ? a.pattern < b.pattern : a.rank < b.rank;
  });
}

uint8_t match_cell(const GlyphTable& table, uint64_t cell) {
  const auto found = std::lower_bound(table.begin(), table.end(), cell,
                                      [](const Glyph& g, uint64_t p) { return g.pattern < p; });
  if (found != table.end() && found->pattern == cell) return found->code;
  return (cell == 0 || cell == ~uint64_t{0}) ? uint8_t{' '} : TEXT_UNKNOWN;
}

// Pixel line y of character column x in the ULA's interleaved display file.
uint16_t pixel_address(int y, int x) {
  return static_cast<uint16_t>(DISPLAY_FILE + ((y & 0xC0) << 5) + ((y & 0x07) << 8) + ((y & 0x38) << 2) + x);
}

uint64_t cell_pattern(const uint8_t* memory, int row, int column) {
  uint64_t cell = 0;
  for (int line = 0; line < 8; ++line) cell = cell << 8 | memory[pixel_address(row * 8 + line, column)];
  return cell;
}

}  // namespace

bool screen_text_shows_code(const uint8_t* memory, uint8_t code) {
  if (code < FIRST_CODE || code >= FIRST_CODE + GLYPHS) return false;
  uint64_t patterns[4];
  int n = 0;
  for (const uint16_t font : font_addresses(memory)) {
    const uint64_t pattern = glyph_at(memory, static_cast<uint16_t>(font + (code - FIRST_CODE) * 8));
    patterns[n++] = pattern;
    patterns[n++] = ~pattern;
  }
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
      const uint64_t cell = cell_pattern(memory, row, column);
      if (cell == patterns[0] || cell == patterns[1] || cell == patterns[2] || cell == patterns[3]) return true;
    }
  }
  return false;
}

void screen_text_read(const uint8_t* memory, ScreenText& text) {
  GlyphTable table;
  build_table(memory, table);
  for (int row = 0; row < TEXT_ROWS; ++row) {
    for (int column = 0; column < TEXT_COLUMNS; ++column)
      text.cells[row][column] = match_cell(table, cell_pattern(memory, row, column));
  }
}

std::string screen_text_row(const ScreenText& text, int row) {
  std::string out;
  for (const uint8_t code : text.cells[row]) {
    switch (code) {
      case TEXT_UNKNOWN: out += '?'; break;
      case CODE_UP_ARROW: out += '^'; break;
      case CODE_POUND: out += "\xC2\xA3"; break;
      case CODE_COPYRIGHT: out += "\xC2\xA9"; break;
      default: out += static_cast<char>(code); break;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool screen_text_codes(std::string_view utf8, std::string& codes, size_t* bad_offset) {
  codes.clear();
  size_t at = 0;
  while (at < utf8.size()) {
    const size_t start = at;
    char32_t c = 0;  // stays 0, which no cell shows, for bytes that are not well-formed UTF-8
    at += std::max<size_t>(utf8_decode(utf8, at, &c), 1);
    uint8_t code = 0;
    if (c == 0xA3) {
      code = CODE_POUND;
    } else if (c == 0xA9) {
      code = CODE_COPYRIGHT;
    } else if (c == 0x2191 || c == '^') {
      code = CODE_UP_ARROW;
    } else if (c >= FIRST_CODE && c < 0x7F && c != '`') {  // the character set has £ where ` is
      code = static_cast<uint8_t>(c);
    } else {
      if (bad_offset) *bad_offset = start;
      codes.clear();
      return false;
    }
    codes += static_cast<char>(code);
  }
  return true;
}

bool screen_text_contains(const ScreenText& text, std::string_view codes) {
  const std::string_view cells(reinterpret_cast<const char*>(&text.cells[0][0]), TEXT_ROWS * TEXT_COLUMNS);
  return cells.find(codes) != std::string_view::npos;
}
