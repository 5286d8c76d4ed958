// The host shell's share of the machine-state block: run and pause flags, pacing clock, title.
#pragma once
#include <cstdint>

struct ShellState {
  int32_t running = 1;       // the message loop runs while set
  int32_t paused = 0;        // nonzero: frame timer does nothing
  int32_t help_shown = 0;    // framebuffer holds the help picture
  uint32_t last_tick = 0;    // ms up to which frames have been run
  uint32_t next_title_tick = 0;
  int32_t fps_count = 0;     // pictures presented since the title was last written
  char title_text[24] = "tollvane (00 fps)";
  char drop_path[256] = {};
};
