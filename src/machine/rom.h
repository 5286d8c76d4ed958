// The 16 KB ROM image of the emulated machine: which one it is.
#pragma once
#include <cstdint>

#include "machine/machine.h"

// True when rom is the standard 48K ROM (CRC-32 ddee531f): its keyword keys type BASIC's
// keywords, where other ROMs (the free replacement ROM) take them spelt out.
bool rom_is_standard(const uint8_t (&rom)[ROM_SIZE]);

