// Telling ROM images apart by their CRC-32.
#include "machine/rom.h"

#include "data/crc32.h"

namespace {
constexpr uint32_t STANDARD_ROM_CRC = 0xDDEE531F;
}  // namespace

bool rom_is_standard(const uint8_t (&rom)[ROM_SIZE]) { return crc32_of(rom, ROM_SIZE) == STANDARD_ROM_CRC; }
