// The 64 KB address space as the processor sees it: 16 KB of ROM below 48 KB of RAM (on the
// 128K, the ROM and banks paged in). The processor reaches it only through these two
// accessors; loaders write into the machine's memory directly.
#pragma once
#include <cstdint>

#include "machine/machine.h"

inline uint8_t mem_read(const Machine& m, uint16_t address) { return m.memory[address]; }
// Writes below 0x4000 fall on the ROM and are dropped.
[[gnu::always_inline]] inline void mem_write(Machine& m, uint16_t address, uint8_t value) {
  if (address & 0xC000) {
    m.memory[address] = value;
    // Bank 5 or 2 paged in at the top as well: the byte lands in its other place too. Done
    // inline, without a call, so that the processor's loop keeps its registers.
    if (m.paging.aliased) [[unlikely]]
      m.memory[address ^ m.paging.alias_xor[address >> 14]] = value;
  }
}

// Power-on state: keys released, ROM copied in (on the 128K: ROM 0 and bank 0, or 48 BASIC when
// there is no ROM 0), processor and sound chip reset, start-up banner.
void machine_reset(Machine& m);

// Whether the ULA shares the memory at address (and can hold the processor up there): the
// 0x4000-0x7FFF page on both models, and on the 128K an odd bank paged in at 0xC000.
inline bool address_contended(const Machine& m, uint16_t address) {
  return (m.paging.contended_pages >> (address >> 14)) & 1;
}
