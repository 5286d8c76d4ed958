// Paging by copying: the processor always reads and writes the flat memory[] array, so paging a
// bank in at 0xC000 copies the old bank out to its store and the new one in. A program that
// pages a few times a frame pays a few microseconds; every memory access stays as cheap as the
// 48K's.
#include "machine/paging.h"

#include <algorithm>
#include <cstddef>

#include "machine/memory.h"

namespace {

constexpr uint16_t HIGH_PAGE = 0xC000;

// Where a bank lives while it is not paged in at 0xC000: banks 5 and 2 always show at 0x4000
// and 0x8000, the others in their store.
uint8_t* bank_home(Machine& m, int bank) {
  if (bank == 5) return m.memory + 0x4000;
  if (bank == 2) return m.memory + 0x8000;
  return m.banks[bank];
}

const uint8_t* rom_for(const Machine& m, uint8_t latch) {
  if (m.model != Model::Spectrum128 || !m.has_rom128) return m.rom;
  return m.rom128[(latch & PAGING_ROM_48) ? 1 : 0];
}

}  // namespace

void paging_set(Machine& m, uint8_t value) {
  if (m.model != Model::Spectrum128) value = 0;
  const uint8_t old = m.paging.latch;
  const int old_bank = old & PAGING_BANK;
  const int new_bank = value & PAGING_BANK;
  if (old_bank != new_bank) {
    // Banks 5 and 2 at 0xC000 were kept equal to their home, so only the others go back.
    if (old_bank != 5 && old_bank != 2) std::copy_n(m.memory + HIGH_PAGE, BANK_SIZE, m.banks[old_bank]);
    std::copy_n(bank_home(m, new_bank), BANK_SIZE, m.memory + HIGH_PAGE);
  }
  if (rom_for(m, old) != rom_for(m, value)) std::copy_n(rom_for(m, value), ROM_SIZE, m.memory);
  m.paging.latch = value;
  m.paging.contended_pages = (new_bank & 1) ? CONTENDED_PAGE_1 | CONTENDED_PAGE_3 : CONTENDED_PAGE_1;
  m.paging.aliased = new_bank == 5 || new_bank == 2;
  // Bank 5 is at 0x4000 and 0xC000 (pages 1 and 3: xor 0x8000), bank 2 at 0x8000 and 0xC000
  // (pages 2 and 3: xor 0x4000); every other page has no second place (xor 0).
  const uint16_t xor_5 = new_bank == 5 ? 0x8000 : 0;
  const uint16_t xor_2 = new_bank == 2 ? 0x4000 : 0;
  m.paging.alias_xor[0] = 0;
  m.paging.alias_xor[1] = xor_5;
  m.paging.alias_xor[2] = xor_2;
  m.paging.alias_xor[3] = static_cast<uint16_t>(xor_5 | xor_2);
}

const uint8_t* paged_rom(const Machine& m) { return rom_for(m, m.paging.latch); }

void machine_set_model(Machine& m, Model model) {
  paging_set(m, 0);  // every bank back home under the old model
  m.model = model;
  machine_reset(m);
}

void paging_write(Machine& m, uint8_t value) {
  if (m.model != Model::Spectrum128 || (m.paging.latch & PAGING_LOCKED)) return;
  paging_set(m, value);
}

uint8_t* bank_data(Machine& m, int bank) {
  bank &= PAGING_BANK;
  if (bank != 5 && bank != 2 && bank == (m.paging.latch & PAGING_BANK)) return m.memory + HIGH_PAGE;
  return bank_home(m, bank);
}

const uint8_t* bank_data(const Machine& m, int bank) { return bank_data(const_cast<Machine&>(m), bank); }

const uint8_t* screen_memory(const Machine& m) {
  if (m.model == Model::Spectrum128 && (m.paging.latch & PAGING_SHADOW_SCREEN)) return bank_data(m, 7);
  return m.memory + 0x4000;
}

bool rom128_set(Machine& m, const uint8_t* rom0, const uint8_t* rom1) {
  if (!rom0 || !rom1) {
    m.has_rom128 = false;
    return false;
  }
  std::copy_n(rom0, ROM_SIZE, m.rom128[0]);
  std::copy_n(rom1, ROM_SIZE, m.rom128[1]);
  m.has_rom128 = true;
  return true;
}
