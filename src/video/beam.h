// The picture drawn as the beam passes. The framebuffer is a row of 8-pixel cells per scan line
// (40 to a row: 4 of left border, 32 of paper, 4 of right border), and the ULA takes each cell's
// colours at a T-state of its own: a paper cell when it fetches the cell's bitmap byte, a border
// cell at the edge of its 4-T unit. The renderer draws the cells up to the present whenever
// something they show is about to change (the border colour, the shown screen's bytes, the shown
// screen itself) and at the frame's end, so each cell shows the machine as it stood when the ULA
// took it. A cell that the ULA takes with the same bitmap byte and colours as when it was last
// drawn is left as it is (VideoState::drawn_colours).
#pragma once
#include <cstdint>

#include "machine/machine.h"

// Starts the frame's picture at its first cell; with drawing false the frame draws nothing.
void beam_frame_start(Machine& m, bool drawing);

// Draws every cell the ULA takes before frame T-state now.
void beam_draw_until(Machine& m, int32_t now);

// Called before a change the picture may show, with the clock where the change lands: a cell
// taken at or after now shows the change.
inline void beam_catch_up(Machine& m, int32_t now) {
  if (now > m.video.beam_next_t) [[unlikely]]
    beam_draw_until(m, now);
}

// The frame T-state at which the ULA takes cell (0..39) of framebuffer row (0..239).
int32_t beam_cell_t(const Machine& m, int row, int cell);
