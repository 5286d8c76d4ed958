// The picture's share of the machine-state block: the 320 x 240 framebuffer of palette indices,
// the border colour recorded per framebuffer row, and what each cell was last drawn from.
#pragma once
#include <climits>
#include <cstdint>
#include <cstring>

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 240;
inline constexpr int DISPLAY_LEFT = 32;  // first framebuffer column of the 256-pixel display
inline constexpr int DISPLAY_TOP = 24;   // first framebuffer row of the 192-line display
inline constexpr int SCREEN_CELLS = SCREEN_WIDTH / 8;  // 8-pixel cells in a framebuffer row

struct VideoState {
  uint8_t framebuffer[SCREEN_WIDTH * SCREEN_HEIGHT];  // top row first
  uint8_t border_lines[SCREEN_HEIGHT];                // one border colour per row
  // The beam: the next 8-pixel cell to draw (row 0..SCREEN_HEIGHT, cell 0..39) and the frame
  // T-state at which the ULA takes that cell's colours (INT32_MAX: nothing left to draw).
  int32_t beam_next_t = INT32_MAX;
  uint16_t beam_row = SCREEN_HEIGHT;
  uint8_t beam_cell = 0;
  // Per cell, what the beam last drew there: the bitmap byte, and the colours (the attribute as
  // shown, the flash applied, or the border colour) with bit 7 set; colours 0: not drawn since
  // the framebuffer was last written by anything else. The beam leaves a cell alone when the
  // ULA takes the same for it again, since its pixels are already right.
  uint8_t drawn_bitmap[SCREEN_HEIGHT][SCREEN_CELLS];
  uint8_t drawn_colours[SCREEN_HEIGHT][SCREEN_CELLS];
  // Draw every cell afresh, pixel by pixel, as the renderer first did: a reference for checking
  // that the quicker drawing gives the same picture. Never set in the program.
  bool reference_drawing = false;

  bool operator==(const VideoState&) const = default;
};

// Anything but the beam that writes the framebuffer (a full redraw, the help picture) calls
// this: the next frame draws every cell.
inline void video_mark_all_dirty(VideoState& v) { std::memset(v.drawn_colours, 0, sizeof v.drawn_colours); }
