// The beam's first, plain drawing: every cell drawn afresh, pixel by pixel, as a reference that
// the tests hold the quicker drawing to (VideoState::reference_drawing chooses it).
#pragma once

struct Machine;

// Draws cells first..end-1 (0..39) of framebuffer row (0..239) as the ULA takes them now.
void beam_draw_cells_reference(Machine& m, int row, int first, int end);
