// The screen renderer: the ULA's interleaved display file and attribute cells, and the border,
// into the 320 x 240 framebuffer of palette indices.
#include "video/renderer.h"

#include <cstring>
#include <utility>

#include "machine/machine.h"
#include "machine/paging.h"

namespace {

constexpr uint16_t DISPLAY_FILE = 0x4000;
constexpr uint16_t ATTRIBUTES = 0x5800;
constexpr uint8_t ATTR_INK = 0x07;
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

}  // namespace

void render_cells(const Machine& m, int y, int first, int end, uint8_t* dest) {
  const uint8_t* screen = screen_memory(m);
  const uint8_t* pixels = screen + (pixel_row_address(y) - DISPLAY_FILE);
  const uint8_t* attributes = screen + (ATTRIBUTES - DISPLAY_FILE) + (y >> 3) * 32;
  const bool inverted = (m.frame_count & FLASH_PHASE) != 0;
  for (int x = first; x < end; ++x) {
    const uint8_t a = attributes[x];
    const uint8_t bright = (a & ATTR_BRIGHT) ? 8 : 0;
    uint8_t colour[2] = {static_cast<uint8_t>(((a >> 3) & 7) + bright),  // paper: clear bit
                         static_cast<uint8_t>((a & ATTR_INK) + bright)};  // ink: set bit
    if ((a & ATTR_FLASH) && inverted) std::swap(colour[0], colour[1]);
    const uint8_t p = pixels[x];
    for (int bit = 7; bit >= 0; --bit) *dest++ = colour[(p >> bit) & 1];
  }
}

void render_line(const Machine& m, int y, uint8_t* dest) { render_cells(m, y, 0, 32, dest); }

void render_screen(Machine& m) {
  uint8_t* row = m.video.framebuffer;
  for (int r = 0; r < SCREEN_HEIGHT; ++r, row += SCREEN_WIDTH)
    std::memset(row, m.video.border_lines[r], SCREEN_WIDTH);
  for (int y = 0; y < 192; ++y)
    render_line(m, y, m.video.framebuffer + (y + DISPLAY_TOP) * SCREEN_WIDTH + DISPLAY_LEFT);
}

void fill_border_lines(Machine& m, uint8_t colour) {
  std::memset(m.video.border_lines, colour, sizeof m.video.border_lines);
}
