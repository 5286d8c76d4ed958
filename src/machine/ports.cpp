// The I/O ports: the ULA answers every even port, the AY chip its select, write and read ports,
// and a Kempston joystick interface its odd port.
#include "machine/ports.h"

#include "machine/state.h"
#include "sound/ay.h"

void port_out(uint16_t port, uint8_t value) {
  if ((port & 0x0001) == 0) {
    machine.border_colour = value & 7;
    machine.ear_out = (value >> 4) & 1;
    machine.mic_out = (value & 0x08) ? 0 : 1;
  }
  // The AY decodes only A15 and A1 (and A14 to tell select from write), so an even port such as
  // 0xFFFC reaches both devices.
  if ((port & 0x8002) == 0x8000) {
    if (port & 0x4000)
      ay_select(value);
    else
      ay_write(value);
  }
}

uint8_t port_in(uint16_t port) {
  uint8_t result = 0xFF;
  if ((port & 0x0001) == 0) {
    // Each half-row is selected by a low address line A8..A15; several may be read at once.
    const unsigned rows = ~(port >> 8) & 0xFF;
    for (int i = 0; i < 8; ++i)
      if (rows & (1u << i)) result &= machine.key_matrix[i];
    if (machine.tape_in) result &= 0xBF;  // EAR input on bit 6
    ++machine.media.deck.port_reads;     // how densely the program listens to the tape
    // Whose code reads the keys: the ROM's (its editor, its keyboard routine) or the program's.
    ++(machine.cpu.pc < 0x4000 ? machine.key_script.rom_reads : machine.key_script.program_reads);
  }
  // The interface decodes A5 low on odd ports only, so every even port stays the ULA's alone;
  // the AY's read port (A5 high) is not reached either.
  if ((port & 0x0021) == 0x0001) result = machine.kempston;
  if ((port & 0xC002) == 0xC000) result = ay_read();
  return result;
}

void key_matrix_set(uint8_t code, uint8_t value) {
  const uint8_t mask = static_cast<uint8_t>(1u << (code & 15));
  uint8_t& row = machine.key_matrix[(code >> 4) & 7];
  row = static_cast<uint8_t>((row & ~mask) | (value & mask));
}
