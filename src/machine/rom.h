// The 16 KB ROM image of the emulated machine: setting it, and which one it is.
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

// True when rom is the standard 48K ROM (CRC-32 ddee531f): its keyword keys type BASIC's
// keywords, where other ROMs (the free replacement ROM) take them spelt out.
bool rom_is_standard(const uint8_t (&rom)[ROM_SIZE]);

// Give the machine its ROM image, which every reset copies in. False, and the machine untouched,
// unless size is ROM_SIZE.
bool rom_set(Machine& m, const uint8_t* data, size_t size);
