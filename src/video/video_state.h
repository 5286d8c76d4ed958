// The picture's share of the machine-state block: the 320 x 240 framebuffer of palette indices
// and the border colour recorded per framebuffer row.
#pragma once
#include <cstdint>

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 240;
inline constexpr int DISPLAY_LEFT = 32;  // first framebuffer column of the 256-pixel display
inline constexpr int DISPLAY_TOP = 24;   // first framebuffer row of the 192-line display

struct VideoState {
  uint8_t framebuffer[SCREEN_WIDTH * SCREEN_HEIGHT];  // top row first
  uint8_t border_lines[SCREEN_HEIGHT];                // one border colour per row

  bool operator==(const VideoState&) const = default;
};
