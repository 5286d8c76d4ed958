// The picture's share of the machine-state block: the 320 x 240 framebuffer of palette indices
// and the border colour recorded per framebuffer row.
#pragma once
#include <climits>
#include <cstdint>

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 240;
inline constexpr int DISPLAY_LEFT = 32;  // first framebuffer column of the 256-pixel display
inline constexpr int DISPLAY_TOP = 24;   // first framebuffer row of the 192-line display

struct VideoState {
  uint8_t framebuffer[SCREEN_WIDTH * SCREEN_HEIGHT];  // top row first
  uint8_t border_lines[SCREEN_HEIGHT];                // one border colour per row
  // The beam: the next 8-pixel cell to draw (row 0..SCREEN_HEIGHT, cell 0..39) and the frame
  // T-state at which the ULA takes that cell's colours (INT32_MAX: nothing left to draw).
  int32_t beam_next_t = INT32_MAX;
  uint16_t beam_row = SCREEN_HEIGHT;
  uint8_t beam_cell = 0;

  bool operator==(const VideoState&) const = default;
};
