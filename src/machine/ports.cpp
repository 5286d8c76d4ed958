// The I/O ports: the ULA answers every even port, the AY chip its select, write and read ports,
// a Kempston joystick interface its odd port, and on the 128K the paging latch its own.
#include "machine/ports.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// The eight half-rows are read from the matrix as one word: row i's place in that word.
constexpr unsigned row_shift(unsigned i) { return 8 * (std::endian::native == std::endian::little ? i : 7 - i); }

// For each of the 256 ways to select half-rows, a word with 0xFF in the place of each selected
// row and 0 in the rest.
constexpr std::array<uint64_t, 256> make_row_selections() {
  std::array<uint64_t, 256> table{};
  for (unsigned rows = 0; rows < 256; ++rows)
    for (unsigned i = 0; i < 8; ++i)
      if ((rows >> i) & 1) table[rows] |= uint64_t{0xFF} << row_shift(i);
  return table;
}
constexpr std::array<uint64_t, 256> ROW_SELECTIONS = make_row_selections();

// The keys of the selected half-rows together: a bit is 0 where a key is down in any of them.
uint8_t keys_in_rows(const Machine& m, unsigned rows) {
  uint64_t matrix;
  std::memcpy(&matrix, m.key_matrix, sizeof matrix);
  uint64_t keys = matrix | ~ROW_SELECTIONS[rows];  // a row not selected reads as no key down
  keys &= keys >> 32;
  keys &= keys >> 16;
  keys &= keys >> 8;
  return static_cast<uint8_t>(keys);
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
      sound_ay_write(m, m.cpu.began, value);  // from the sample in which the OUT began
  }
  if (m.model == Model::Spectrum128 && is_paging_port(port)) paging_write(m, value);
}

uint8_t port_in(Machine& m, uint16_t port) {
  uint8_t result = 0xFF;
  bool loader_read = false;
  const uint16_t read_pc = m.cpu.pc;
  if ((port & 0x0001) == 0) {
    // Each half-row is selected by a low address line A8..A15; several may be read at once.
    result = keys_in_rows(m, ~(port >> 8) & 0xFF);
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
