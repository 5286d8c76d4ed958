// The I/O ports: the ULA answers every even port, the AY chip its select, write and read ports,
// a Kempston joystick interface its odd port, and on the 128K the paging latch its own.
#include "machine/ports.h"

#include "machine/machine.h"
#include "machine/ula_timing.h"
#include "machine/paging.h"
#include "media/tape.h"
#include "media/tape_edge_loop.h"
#include "machine/memory.h"
#include "sound/ay.h"
#include "sound/beeper.h"
#include "video/beam.h"

namespace {

// The T-state at which the OUT instruction writing now began: the sound takes an AY write from
// the start of the sample in which its instruction began. The clock stands at the end of the
// I/O cycle, the instruction's last bus cycle (a repeating OTIR's 5 more come after it), and the
// program counter past its bytes; the cycles before it are the opcode fetches, the port's low
// byte for OUT (n),A, and for OUTI and its kind a refresh cycle and the read of the byte sent.
// The AY's write port (A15 set, A14 clear) is never in shared memory, so the I/O cycle itself
// takes 4 T-states; shared memory under the other cycles can stretch them, so the start is
// found by timing those cycles forward from each possible start.
int32_t out_began(const Machine& m) {
  struct Cycle {
    uint16_t address;
    int32_t length;
  };
  const uint16_t pc = m.cpu.pc;
  const uint8_t op = m.memory[static_cast<uint16_t>(pc - 1)];
  Cycle cycles[4];
  int count = 0;
  cycles[count++] = {static_cast<uint16_t>(pc - 2), 4};
  if (m.memory[static_cast<uint16_t>(pc - 2)] != 0xED) {
    cycles[count++] = {static_cast<uint16_t>(pc - 1), 3};  // OUT (n),A
  } else {
    cycles[count++] = {static_cast<uint16_t>(pc - 1), 4};
    if ((op & 0xE7) == 0xA3) {  // OUTI, OUTD, OTIR, OTDR: HL has already moved on
      const uint16_t read_at = static_cast<uint16_t>((op & 0x08) ? m.cpu.hl + 1 : m.cpu.hl - 1);
      cycles[count++] = {static_cast<uint16_t>(m.cpu.i << 8), 1};
      cycles[count++] = {read_at, 3};
    }
  }
  constexpr int32_t IO_CYCLE = 4;
  int32_t plain = IO_CYCLE;
  bool shared = false;
  for (int i = 0; i < count; ++i) {
    plain += cycles[i].length;
    shared = shared || address_contended(m, cycles[i].address);
  }
  const int32_t latest = m.cpu.t - plain;
  if (!shared) return latest;
  constexpr int32_t LONGEST_WAIT = 6;
  for (int32_t start = latest; start >= latest - LONGEST_WAIT * count; --start) {
    int32_t t = start;
    for (int i = 0; i < count; ++i) {
      if (address_contended(m, cycles[i].address)) t += ula_delay(m, t);
      t += cycles[i].length;
    }
    if (t + IO_CYCLE == m.cpu.t) return start;
  }
  return latest;
}

}  // namespace

void port_out(Machine& m, uint16_t port, uint8_t value) {
  // The processor's clock stands at the end of the I/O cycle: where the ULA takes the write. The
  // picture is drawn up to here first, in the border colour and the screen that stood till now.
  beam_catch_up(m, m.cpu.t);
  if ((port & 0x0001) == 0) {
    m.ula_write_t = m.cpu.t;
    m.border_colour = value & 7;
    sound_beeper_write(m, (value >> 4) & 1, (value & 0x08) ? 0 : 1);
  }
  // The AY decodes only A15 and A1 (and A14 to tell select from write), so an even port such as
  // 0xFFFC reaches both devices.
  if ((port & 0x8002) == 0x8000) {
    if (port & 0x4000)
      ay_select(m.ay, value);
    else
      sound_ay_write(m, out_began(m), value);
  }
  if (m.model == Model::Spectrum128 && is_paging_port(port)) paging_write(m, value);
}

uint8_t port_in(Machine& m, uint16_t port) {
  uint8_t result = 0xFF;
  bool loader_read = false;
  const uint16_t read_pc = m.cpu.pc;
  if ((port & 0x0001) == 0) {
    // Each half-row is selected by a low address line A8..A15; several may be read at once.
    const unsigned rows = ~(port >> 8) & 0xFF;
    for (int i = 0; i < 8; ++i)
      if (rows & (1u << i)) result &= m.key_matrix[i];
    // Bit 6 is the EAR input. A playing tape drives it; with none, the ULA hears its own EAR
    // output coupled back onto the line, so bit 6 follows bit 4 of the last write (as on issue 3
    // boards and later: 0xBF with no key down after writing 0).
    if (m.deck.playing ? m.tape_in != 0 : m.ear_out == 0) result &= 0xBF;
    loader_read = tape_port_read(m);  // whether a loader loop is reading
    // Whose code reads the keys: the ROM's (its editor, its keyboard routine) or the program's.
    ++(m.cpu.pc < 0x4000 ? m.key_script.rom_reads : m.key_script.program_reads);
    // The ROM's tape loader has just been called: it may take the next block at once.
    if (m.cpu.pc == TAPE_ROM_LOADER_SAMPLED) [[unlikely]]
      result = tape_rom_loader_sample(m, result);
  }
  // The interface decodes A5 low on odd ports only, so every even port stays the ULA's alone;
  // the AY's read port (A5 high) is not reached either.
  if ((port & 0x0021) == 0x0001) result = m.kempston;
  if ((port & 0xC002) == 0xC000) result = ay_read(m.ay);
  // An odd port that neither answers reads whatever the ULA has on its data bus in the cycle's
  // last T-state (the floating bus).
  else if ((port & 0x0021) == 0x0021) result = ula_bus_byte(m, m.cpu.t - 1);
  // The 128K's paging latch decodes reads as writes: it takes whatever is on the bus.
  if (m.model == Model::Spectrum128 && is_paging_port(port)) paging_write(m, result);
  // A loader waiting for the tape's next edge: the passes before it may be made at once (not
  // while a watch looks at every instruction, nor when the ROM's loader has just taken a block).
  if ((port & 0x0001) == 0 && m.deck.playing && m.loops_forward && !m.pc_watch.armed && read_pc != TAPE_ROM_LOADER_SAMPLED &&
      m.cpu.pc == read_pc)
    [[unlikely]] tape_edge_loop(m, port, result, loader_read);
  return result;
}

void key_matrix_set(Machine& m, uint8_t code, uint8_t value) {
  const uint8_t mask = static_cast<uint8_t>(1u << (code & 15));
  uint8_t& row = m.key_matrix[(code >> 4) & 7];
  row = static_cast<uint8_t>((row & ~mask) | (value & mask));
}
