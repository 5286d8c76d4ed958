// The ROM image: giving the machine one, and telling images apart by their CRC-32.
#include "machine/rom.h"

#include <algorithm>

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

bool rom_set(Machine& m, const uint8_t* data, size_t size) {
  if (size != ROM_SIZE || !data) return false;
  std::copy_n(data, ROM_SIZE, m.rom);
  return true;
}
