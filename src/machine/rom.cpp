// Telling ROM images apart by their CRC-32.
#include "machine/rom.h"

namespace {
constexpr uint32_t STANDARD_ROM_CRC = 0xDDEE531F;
}  // namespace

uint32_t crc32(const uint8_t* data, uint32_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint32_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

bool rom_is_standard(const uint8_t (&rom)[ROM_SIZE]) { return crc32(rom, ROM_SIZE) == STANDARD_ROM_CRC; }
