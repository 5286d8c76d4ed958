// The screen renderer: display memory and border colours into the 320 x 240 framebuffer of
// palette indices, and the palette and bitmap description that go with it.
#pragma once
#include <cstdint>

struct Machine;

struct PaletteEntry {  // as the platform's bitmap colour table stores it
  uint8_t blue, green, red, zero;
};

extern const PaletteEntry palette[256];

// The bitmap header that describes the framebuffer (top-down, 8 bits per pixel, 256 colours).
struct BitmapHeader {
  uint32_t size = 40;
  int32_t width = 320;
  int32_t height = -240;
  uint16_t planes = 1;
  uint16_t bit_count = 8;
  uint32_t compression = 0;  // BI_RGB
  uint32_t size_image = 0;
  int32_t x_pels_per_meter = 3780;
  int32_t y_pels_per_meter = 3780;
  uint32_t colours_used = 0;
  uint32_t colours_important = 0;
};
inline constexpr BitmapHeader bitmap_header{};

// Draws display line y (0..191) as 256 pixels at dest (column 32 of framebuffer row y + 24).
void render_line(const Machine& m, int y, uint8_t* dest);
// Draws cells first..end-1 (8 pixels each) of display line y at dest.
void render_cells(const Machine& m, int y, int first, int end, uint8_t* dest);
// What the cells of a row were last drawn from (see VideoState::drawn_bitmap).
struct DrawnCells {
  uint8_t* bitmap;
  uint8_t* colours;
};
// Cells first..end-1 as render_cells draws them at row (the row's first display pixel), leaving
// alone each cell whose record in drawn says it already shows the same bitmap byte and colours,
// and recording what the others are drawn from.
void render_changed_cells(const Machine& m, int y, int first, int end, uint8_t* row, DrawnCells drawn);
// Cells first..end-1 of border colour at row (the framebuffer row's first pixel), likewise.
void render_changed_border(uint8_t colour, int first, int end, uint8_t* row, DrawnCells drawn);
// Rebuilds the whole framebuffer from border_lines and display memory.
void render_screen(Machine& m);
void fill_border_lines(Machine& m, uint8_t colour);
