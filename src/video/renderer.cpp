// The screen renderer: the ULA's interleaved display file and attribute cells, and the border,
// into the 320 x 240 framebuffer of palette indices, eight pixels at a time from tables.
#include "video/renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "machine/machine.h"
#include "machine/paging.h"

namespace {

constexpr uint16_t DISPLAY_FILE = 0x4000;
constexpr uint16_t ATTRIBUTES = 0x5800;
constexpr uint8_t ATTR_INK = 0x07;
constexpr uint8_t ATTR_PAPER = 0x38;
constexpr uint8_t ATTR_BRIGHT = 0x40;
constexpr uint8_t ATTR_FLASH = 0x80;
constexpr uint8_t FLASH_PHASE = 0x10;  // bit of frame_count: flashing cells show inverted

// The display file splits the screen in three thirds of 64 lines; inside a third, the eight
// pixel lines of a character row lie 256 bytes apart and consecutive character rows 32 apart.
constexpr uint16_t pixel_row_address(int y) {
  return static_cast<uint16_t>(DISPLAY_FILE + ((y & 0xC0) << 5) + ((y & 0x07) << 8) +
                               ((y & 0x38) << 2));
}

static_assert(pixel_row_address(1) == 0x4100);
static_assert(pixel_row_address(8) == 0x4020);
static_assert(pixel_row_address(64) == 0x4800);
static_assert(pixel_row_address(191) == 0x57E0);

// Eight pixels as one 64-bit word, the leftmost pixel at the lowest address whatever the byte
// order.
constexpr uint64_t byte_lane(int pixel) {
  return uint64_t{0xFF} << (std::endian::native == std::endian::little ? 8 * pixel : 8 * (7 - pixel));
}

// For each bitmap byte, the pixels its set bits (ink) cover: bit 7 is the leftmost pixel.
constexpr std::array<uint64_t, 256> INK_MASKS = [] {
  std::array<uint64_t, 256> masks{};
  for (int byte = 0; byte < 256; ++byte)
    for (int pixel = 0; pixel < 8; ++pixel)
      if (byte & (0x80 >> pixel)) masks[byte] |= byte_lane(pixel);
  return masks;
}();
static_assert(INK_MASKS[0x80] == byte_lane(0) && INK_MASKS[0x01] == byte_lane(7));
static_assert(INK_MASKS[0xFF] == ~uint64_t{0});

constexpr uint64_t eight_of(uint8_t colour) { return colour * uint64_t{0x0101010101010101}; }

// The attribute a cell shows in a flash phase: a flashing cell in the inverted phase swaps its
// ink and paper, and the flash bit itself no longer matters.
constexpr uint8_t shown_attribute(uint8_t a, bool inverted) {
  if ((a & ATTR_FLASH) && inverted)
    return static_cast<uint8_t>((a & ATTR_BRIGHT) | ((a & ATTR_INK) << 3) | ((a & ATTR_PAPER) >> 3));
  return static_cast<uint8_t>(a & ~ATTR_FLASH);
}
static_assert(shown_attribute(0xB9, true) == 0x0F && shown_attribute(0xB9, false) == 0x39);

// Eight pixels of a shown attribute (0..127): paper everywhere, and the bits in which ink
// differs from paper, to be kept where the bitmap byte's bits are set.
struct CellColours {
  uint64_t paper, ink_xor_paper;
};
constexpr std::array<CellColours, 128> CELL_COLOURS = [] {
  std::array<CellColours, 128> colours{};
  for (int a = 0; a < 128; ++a) {
    const uint8_t bright = (a & ATTR_BRIGHT) ? 8 : 0;
    const uint64_t paper = eight_of(static_cast<uint8_t>(((a & ATTR_PAPER) >> 3) + bright));
    const uint64_t ink = eight_of(static_cast<uint8_t>((a & ATTR_INK) + bright));
    colours[a] = {paper, paper ^ ink};
  }
  return colours;
}();

// shown_attribute for each attribute, in each flash phase (1: inverted).
constexpr std::array<std::array<uint8_t, 256>, 2> SHOWN_ATTRIBUTES = [] {
  std::array<std::array<uint8_t, 256>, 2> shown{};
  for (int a = 0; a < 256; ++a) {
    shown[0][a] = shown_attribute(static_cast<uint8_t>(a), false);
    shown[1][a] = shown_attribute(static_cast<uint8_t>(a), true);
  }
  return shown;
}();

uint64_t cell_pixels(uint8_t bitmap, uint8_t shown) {
  const CellColours& c = CELL_COLOURS[shown];
  return c.paper ^ (c.ink_xor_paper & INK_MASKS[bitmap]);
}

void store_pixels(uint8_t* dest, uint64_t pixels) { std::memcpy(dest, &pixels, sizeof pixels); }

// A cell's colours as its record holds them: bit 7 marks a drawn cell.
constexpr uint8_t CELL_DRAWN = 0x80;
constexpr uint64_t EIGHT_DRAWN = eight_of(CELL_DRAWN);

uint64_t load_eight(const uint8_t* bytes) {
  uint64_t eight;
  std::memcpy(&eight, bytes, sizeof eight);
  return eight;
}

// shown_attribute for eight attributes at once, one to a byte: in the inverted phase the bytes
// with the flash bit take their paper in the ink's place and the other way round.
constexpr uint64_t shown_eight(uint64_t attributes, bool inverted) {
  constexpr uint64_t LOW_BITS = eight_of(0x01);
  const uint64_t plain = attributes & eight_of(0x7F);
  if (!inverted) return plain;
  const uint64_t flashing = ((attributes >> 7) & LOW_BITS) * 0x3F;  // ink and paper bits of those bytes
  const uint64_t swapped = ((attributes & eight_of(ATTR_INK)) << 3) | ((attributes >> 3) & eight_of(ATTR_INK));
  return (plain & ~flashing) | (swapped & flashing);
}

constexpr bool shown_eight_matches_each() {
  for (int a = 0; a < 256; ++a)
    for (const bool inverted : {false, true}) {
      const uint64_t neighbours = eight_of(static_cast<uint8_t>(a)) ^ 0xFF0000000000FF00;  // other bytes around it
      const uint64_t shown = shown_eight(neighbours, inverted);
      for (int byte = 0; byte < 8; ++byte)
        if (((shown >> (8 * byte)) & 0xFF) != shown_attribute(static_cast<uint8_t>(neighbours >> (8 * byte)), inverted))
          return false;
    }
  return true;
}
static_assert(shown_eight_matches_each());

struct DisplayRow {
  const uint8_t* pixels;
  const uint8_t* attributes;
  bool inverted;
};

DisplayRow display_row(const Machine& m, int y) {
  const uint8_t* screen = screen_memory(m);
  return {screen + (pixel_row_address(y) - DISPLAY_FILE), screen + (ATTRIBUTES - DISPLAY_FILE) + (y >> 3) * 32,
          (m.frame_count & FLASH_PHASE) != 0};
}

}  // namespace

void render_cells(const Machine& m, int y, int first, int end, uint8_t* dest) {
  const DisplayRow row = display_row(m, y);
  for (int x = first; x < end; ++x, dest += 8)
    store_pixels(dest, cell_pixels(row.pixels[x], shown_attribute(row.attributes[x], row.inverted)));
}

void render_changed_cells(const Machine& m, int y, int first, int end, uint8_t* row, DrawnCells drawn) {
  const DisplayRow display = display_row(m, y);
  const uint8_t* shown = SHOWN_ATTRIBUTES[display.inverted].data();
  for (int x = first; x < end;) {
    // Eight cells that start a group of eight and are drawn whole are first looked at together:
    // on an unchanging screen they are all already right.
    if ((x & 7) == 0 && x + 8 <= end &&
        load_eight(display.pixels + x) == load_eight(drawn.bitmap + x) &&
        (shown_eight(load_eight(display.attributes + x), display.inverted) | EIGHT_DRAWN) ==
            load_eight(drawn.colours + x)) {
      x += 8;
      continue;
    }
    const int stop = std::min(end, (x & ~7) + 8);
    for (; x < stop; ++x) {
      const uint8_t bitmap = display.pixels[x];
      const uint8_t attribute = shown[display.attributes[x]];
      const uint8_t colours = attribute | CELL_DRAWN;
      if (drawn.bitmap[x] == bitmap && drawn.colours[x] == colours) continue;
      drawn.bitmap[x] = bitmap;
      drawn.colours[x] = colours;
      store_pixels(row + 8 * x, cell_pixels(bitmap, attribute));
    }
  }
}

void render_changed_border(uint8_t colour, int first, int end, uint8_t* row, DrawnCells drawn) {
  const uint8_t colours = colour | CELL_DRAWN;
  const uint64_t pixels = eight_of(colour);
  for (int x = first; x < end; ++x) {
    if (drawn.colours[x] == colours) continue;
    drawn.colours[x] = colours;
    store_pixels(row + 8 * x, pixels);
  }
}

void render_line(const Machine& m, int y, uint8_t* dest) { render_cells(m, y, 0, 32, dest); }

void render_screen(Machine& m) {
  uint8_t* row = m.video.framebuffer;
  for (int r = 0; r < SCREEN_HEIGHT; ++r, row += SCREEN_WIDTH)
    std::memset(row, m.video.border_lines[r], SCREEN_WIDTH);
  for (int y = 0; y < 192; ++y)
    render_line(m, y, m.video.framebuffer + (y + DISPLAY_TOP) * SCREEN_WIDTH + DISPLAY_LEFT);
  video_mark_all_dirty(m.video);
}

void fill_border_lines(Machine& m, uint8_t colour) {
  std::memset(m.video.border_lines, colour, sizeof m.video.border_lines);
}
