// The ROM image: giving the machine one, and telling images apart by their CRC-32.
#include "machine/rom.h"

#include <algorithm>

#include "data/crc32.h"

namespace {
constexpr uint32_t STANDARD_ROM_CRC = 0xDDEE531F;
}  // namespace

bool rom_is_standard(const uint8_t (&rom)[ROM_SIZE]) { return crc32_of(rom, ROM_SIZE) == STANDARD_ROM_CRC; }

bool rom_set(Machine& m, const uint8_t* data, size_t size) {
  if (size != ROM_SIZE || !data) return false;
  std::copy_n(data, ROM_SIZE, m.rom);
  return true;
}
