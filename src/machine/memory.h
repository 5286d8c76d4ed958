// The flat 64 KB address space: 16 KB of ROM below 48 KB of RAM. The processor reaches it only
// through these two accessors; loaders write into machine.memory directly.
#pragma once
#include <cstdint>

#include "machine/state.h"

inline uint8_t mem_read(uint16_t address) { return machine.memory[address]; }

// Writes below 0x4000 fall on the ROM and are dropped.
inline void mem_write(uint16_t address, uint8_t value) {
  if (address & 0xC000) machine.memory[address] = value;
}

// Power-on state: keys released, ROM copied in, processor and sound chip reset, start-up banner.
void machine_reset();
