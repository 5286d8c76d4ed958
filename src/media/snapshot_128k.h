// .z80 snapshots of the 128K (and the grey +2): versions 2 and 3 whose hardware byte names the
// 128K, with the eight RAM banks as pages 3-10, the paging latch and the AY's registers. Used by
// the .z80 loader and saver (snapshot.cpp), which keep the 48K's files to themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/media.h"

struct Machine;

// A version-2/3 header (SNAPSHOT_HEADER_SIZE bytes) whose hardware byte means the 128K or +2.
bool snapshot_header_is_128k(const uint8_t* header);

// Checks the whole file first; only a file that is sound switches the machine to the 128K and
// loads it. A refused file leaves the machine exactly as it was.
LoadResult snapshot_load_128k(Machine& m, const uint8_t* data, size_t size, const uint8_t* header);

// Turns file, which holds the 30-byte first header of the running 128K machine, into a version-3
// file: PC 0 in the first header, the additional header with the latch and the AY, then the
// eight banks as uncompressed pages 3-10.
void snapshot_save_128k(const Machine& m, std::vector<uint8_t>& file);
