// The start-up banner: colour stripes either side of the name "tollvane" on the top character
// row, and two lines of credits below, drawn with a small font of our own.
#include "data/reset_banner.h"

#include <array>
#include <string_view>

namespace {

// Each glyph is eight rows of eight pixels, '#' for ink.
struct Glyph {
  // The character this glyph draws; glyph_row finds it by a linear search, so with a duplicate
  // only the first entry counts.
  char ch;
  // Character x of a row string becomes bit 0x80 >> x of the row byte, so the leftmost pixel is
  // the most significant bit.
  std::string_view rows[8];
};

// Holds only the characters the banner's three texts use; a text with any other character reaches
// the throw in glyph_row during constant evaluation and the build fails.
constexpr Glyph font[] = {
    {' ', {"........", "........", "........", "........", "........", "........", "........", "........"}},
    {'a', {"........", "........", "..####..", ".....#..", "..#####.", ".#...#..", "..####..", "........"}},
    {'b', {"........", ".#......", ".#......", ".#####..", ".#....#.", ".#....#.", ".#####..", "........"}},
    {'c', {"........", "........", "..####..", ".#......", ".#......", ".#......", "..####..", "........"}},
    {'d', {"........", "......#.", "......#.", "..#####.", ".#....#.", ".#....#.", "..#####.", "........"}},
    {'e', {"........", "........", "..####..", ".#....#.", ".#####..", ".#......", "..####..", "........"}},
    {'h', {"........", ".#......", ".#......", ".#####..", ".#....#.", ".#....#.", ".#....#.", "........"}},
    {'i', {"........", "...#....", "........", "..##....", "...#....", "...#....", "..###...", "........"}},
    {'l', {"........", "..##....", "...#....", "...#....", "...#....", "...#....", "...###..", "........"}},
    {'m', {"........", "........", ".##.##..", ".#.#.#..", ".#.#.#..", ".#.#.#..", ".#.#.#..", "........"}},
    {'n', {"........", "........", ".#####..", ".#....#.", ".#....#.", ".#....#.", ".#....#.", "........"}},
    {'o', {"........", "........", "..####..", ".#....#.", ".#....#.", ".#....#.", "..####..", "........"}},
    {'p', {"........", "........", ".#####..", ".#....#.", ".#####..", ".#......", ".#......", "........"}},
    {'r', {"........", "........", ".#.###..", ".##.....", ".#......", ".#......", ".#......", "........"}},
    {'s', {"........", "........", "..####..", ".#......", "..####..", "......#.", ".#####..", "........"}},
    {'t', {"........", "...#....", ".#####..", "...#....", "...#....", "...#....", "....##..", "........"}},
    {'u', {"........", "........", ".#....#.", ".#....#.", ".#....#.", ".#....#.", "..####..", "........"}},
    {'v', {"........", "........", ".#....#.", ".#....#.", "..#..#..", "..#..#..", "...##...", "........"}},
    {'y', {"........", "........", ".#....#.", ".#....#.", "..#####.", "......#.", "..####..", "........"}},
    {'K', {"........", ".#...#..", ".#..#...", ".###....", ".#..#...", ".#...#..", ".#....#.", "........"}},
    {'S', {"........", "..####..", ".#......", "..####..", "......#.", ".#....#.", "..####..", "........"}},
    {'X', {"........", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "........"}},
    {'Z', {"........", ".######.", ".....#..", "....#...", "...#....", "..#.....", ".######.", "........"}},
    {'4', {"........", "....#...", "...##...", "..#.#...", ".#..#...", ".######.", "....#...", "........"}},
    {'8', {"........", "..####..", ".#....#.", "..####..", ".#....#.", ".#....#.", "..####..", "........"}},
};

constexpr uint8_t glyph_row(char ch, int line) {
  for (const Glyph& g : font)
    if (g.ch == ch) {
      uint8_t bits = 0;
      for (int x = 0; x < 8; ++x)
        if (g.rows[line][x] == '#') bits = static_cast<uint8_t>(bits | (0x80 >> x));
      return bits;
    }
  // Evaluated at compile time for reset_banner_pixels, so reaching this makes that initializer not
  // a constant expression.
  throw "banner text uses a character that the font lacks";
}

// A line of text centred in a 32-column character row.
constexpr void put_text(std::array<uint8_t, 8 * BANNER_SLICE>& pixels, int row, std::string_view text, int first_column) {
  // Pixel line `line` of character row `row` sits at line * BANNER_SLICE + row * 32 + column: each
  // 96-byte slice holds that line for rows 0, 1 and 2 one after another. Nothing checks bounds, so
  // first_column plus the text length must stay within 32.
  for (int line = 0; line < 8; ++line)
    for (size_t i = 0; i < text.size(); ++i)
      pixels[line * BANNER_SLICE + row * 32 + first_column + static_cast<int>(i)] = glyph_row(text[i], line);
}

// Integer division rounds the margin down: both 26-character credit lines start at column 3 and
// end at column 28. A text longer than 32 characters would make the column negative.
constexpr void put_centred(std::array<uint8_t, 8 * BANNER_SLICE>& pixels, int row, std::string_view text) {
  put_text(pixels, row, text, static_cast<int>(32 - text.size()) / 2);
}

constexpr std::array<uint8_t, 8 * BANNER_SLICE> make_pixels() {
  std::array<uint8_t, 8 * BANNER_SLICE> pixels{};
  // Row 0: the same triangle in columns 0-11 and 20-31; the attributes turn them into stripes.
  for (int line = 0; line < 8; ++line)
    for (int column = 0; column < 32; ++column)
      if (column < 12 || column >= 20) pixels[line * BANNER_SLICE + column] = static_cast<uint8_t>((1u << line) - 1);
  // The eight characters of the name fill columns 12 to 19 exactly, the gap the stripes leave.
  put_text(pixels, 0, "tollvane", 12);
  put_centred(pixels, 1, "a ZX Spectrum 48K emulator");
  put_centred(pixels, 2, "by the tollvane developers");
  return pixels;
}

}  // namespace

// extern gives the constexpr array external linkage so that it matches the header's extern const
// declaration.
extern constexpr std::array<uint8_t, 8 * BANNER_SLICE> reset_banner_pixels = make_pixels();
// Checks the first and last lines of column 0's triangle, 0x00 and 0x7F.
static_assert(reset_banner_pixels[0] == 0x00 && reset_banner_pixels[7 * BANNER_SLICE] == 0x7F, "stripe triangle");

// One attribute byte for each of the 32 columns of the top character row; entries 12 to 19, over
// the name, share one value.
const uint8_t reset_banner_attributes[32] = {
    0x00, 0x00, 0x00, 0x42, 0x56, 0x74, 0x65, 0x68, 0x00, 0x00, 0x00, 0x00, 0x47, 0x47, 0x47, 0x47,
    0x47, 0x47, 0x47, 0x47, 0x00, 0x00, 0x00, 0x00, 0x42, 0x56, 0x74, 0x65, 0x68, 0x00, 0x00, 0x00};
