// The beam's first, plain drawing (see beam_reference.h): the border a run of one colour, each
// paper cell's eight pixels one at a time from its bitmap byte and attribute.
#include "video/beam_reference.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "machine/machine.h"
#include "machine/paging.h"
#include "video/video_state.h"

namespace {

constexpr int LEFT_CELLS = DISPLAY_LEFT / 8;
constexpr int PAPER_CELLS = 32;

void render_cells_by_pixel(const Machine& m, int y, int first, int end, uint8_t* dest) {
  const uint8_t* screen = screen_memory(m);
  // Display line y's bitmap bytes: thirds of 64 lines, pixel lines of a character row 256 bytes
  // apart, character rows 32 apart; its attributes a row of 32 from 0x5800.
  const uint8_t* pixels = screen + ((y & 0xC0) << 5) + ((y & 0x07) << 8) + ((y & 0x38) << 2);
  const uint8_t* attributes = screen + 0x1800 + (y >> 3) * 32;
  const bool inverted = (m.frame_count & 0x10) != 0;
  for (int x = first; x < end; ++x) {
    const uint8_t a = attributes[x];
    const uint8_t bright = (a & 0x40) ? 8 : 0;
    uint8_t colour[2] = {static_cast<uint8_t>(((a >> 3) & 7) + bright),  // paper: clear bit
                         static_cast<uint8_t>((a & 7) + bright)};        // ink: set bit
    if ((a & 0x80) && inverted) std::swap(colour[0], colour[1]);
    const uint8_t p = pixels[x];
    for (int bit = 7; bit >= 0; --bit) *dest++ = colour[(p >> bit) & 1];
  }
}

}  // namespace

void beam_draw_cells_reference(Machine& m, int row, int first, int end) {
  uint8_t* line = m.video.framebuffer + row * SCREEN_WIDTH;
  const bool paper = row >= DISPLAY_TOP && row < DISPLAY_TOP + 192;
  for (int j = first; j < end;) {
    if (paper && j >= LEFT_CELLS && j < LEFT_CELLS + PAPER_CELLS) {
      const int stop = std::min(end, LEFT_CELLS + PAPER_CELLS);
      render_cells_by_pixel(m, row - DISPLAY_TOP, j - LEFT_CELLS, stop - LEFT_CELLS, line + 8 * j);
      j = stop;
      continue;
    }
    const int stop = paper && j < LEFT_CELLS ? std::min(end, LEFT_CELLS) : end;
    std::memset(line + 8 * j, m.border_colour, static_cast<size_t>(8 * (stop - j)));
    j = stop;
  }
  // What the quicker drawing recorded no longer describes these cells.
  std::memset(m.video.drawn_colours[row] + first, 0, static_cast<size_t>(end - first));
}
