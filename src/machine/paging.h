// The 128K's memory paging through port 0x7FFD: which RAM bank shows at 0xC000, which ROM at
// 0x0000, which screen the ULA shows, and the lock. The 48K has the same three RAM pages as
// banks 5, 2 and 0, which snapshots use to address its memory the 128K's way.
#pragma once
#include <cstdint>

#include "machine/machine.h"

inline constexpr uint8_t PAGING_BANK = 0x07;
inline constexpr uint8_t PAGING_SHADOW_SCREEN = 0x08;  // the ULA shows bank 7, not bank 5
inline constexpr uint8_t PAGING_ROM_48 = 0x10;         // ROM 1 (48 BASIC) at 0x0000
inline constexpr uint8_t PAGING_LOCKED = 0x20;         // further writes are ignored until reset

// The port decodes A15 = 0 and A1 = 0 only.
constexpr bool is_paging_port(uint16_t port) { return (port & 0x8002) == 0; }

// A write to the paging port: ignored on the 48K and once locked.
void paging_write(Machine& m, uint8_t value);
// Sets the latch whatever the lock says (reset, snapshots); on the 48K only bank 0 is accepted.
void paging_set(Machine& m, uint8_t value);

// The ROM image the latch selects for 0x0000-0x3FFF.
const uint8_t* paged_rom(const Machine& m);

// The live bytes of RAM bank 0..7, wherever the bank is now (in memory[] or in banks[]).
uint8_t* bank_data(Machine& m, int bank);
const uint8_t* bank_data(const Machine& m, int bank);
// The 6912 bytes the ULA shows: bank 5 at 0x4000, or bank 7 when the shadow screen is selected.
const uint8_t* screen_memory(const Machine& m);

// The 128K's two 16 KB ROMs, 0 (the 128 editor and menu) and 1 (its 48 BASIC), used from the next
// reset; with either missing (null) the 128K goes back to the 48K ROM in both slots.
bool rom128_set(Machine& m, const uint8_t* rom0, const uint8_t* rom1);
// Switches the model and resets the machine (the memory keeps what the banks held).
void machine_set_model(Machine& m, Model model);
