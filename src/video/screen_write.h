// Which writes to memory the picture can show out of turn. The renderer draws cells in runs, up
// to the present, whenever something they show is about to change; a write to the shown screen
// only needs that when one of the cells that read the byte has been taken by the ULA since the
// last run was drawn. Programs that write the screen all the time mostly write bytes the beam
// has passed or not yet reached, and those writes need no drawing at all.
#pragma once
#include <cstdint>

#include "machine/machine.h"

// Whether a write landing at frame T-state now, at address, changes a byte the ULA took for a
// cell at a T-state from the beam's next cell up to now (so the cells up to now must be drawn
// before it lands).
bool screen_write_needs_drawing(const Machine& m, uint16_t address, int32_t now);
