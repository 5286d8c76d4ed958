// .sna snapshots of the 48K machine: 27 bytes of registers, then the 48 KB of RAM. The program
// counter has no field of its own: it sits on the machine's stack, as if an interrupt had just
// pushed it, and the load pops it as the RETN that ends an interrupt would.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpu/cpu_state.h"
#include "machine/key_script.h"
#include "machine/memory.h"
#include "machine/machine.h"
#include "media/media.h"

namespace {

constexpr uint32_t RAM_START = 0x4000;
constexpr uint32_t RAM_SIZE = 49152;
constexpr uint8_t SNA_IFF2 = 0x04;  // byte 19: the interrupt flip-flop IFF2

// The 128K machine's files: the 48K image, PC and paging, then five or six more 16 KB banks.
constexpr size_t SNA_128K_SIZES[] = {131103, 147487};

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void write_u16(uint8_t* p, uint16_t value) {
  p[0] = lo(value);
  p[1] = hi(value);
}

}  // namespace

LoadResult sna_load_bytes(Machine& m, const uint8_t* data, size_t size) {
  // Everything is checked before the machine is touched.
  if (std::find(std::begin(SNA_128K_SIZES), std::end(SNA_128K_SIZES), size) != std::end(SNA_128K_SIZES))
    return LoadResult::refused("unsupported hardware type");
  if (size != SNA_FILE_SIZE) return LoadResult::refused("SNA file is not 49179 bytes long");
  const uint8_t* h = data;
  if (h[25] > 2) return LoadResult::refused("invalid interrupt mode in SNA file");

  machine_reset(m);
  key_script_skip_start_up(m);  // the machine carries on from where it was saved
  std::memcpy(m.memory + RAM_START, data + SNA_HEADER_SIZE, RAM_SIZE);
  m.cpu.i = h[0];
  m.cpu.hl_alt = read_u16(h + 1);
  m.cpu.de_alt = read_u16(h + 3);
  m.cpu.bc_alt = read_u16(h + 5);
  m.cpu.af_alt = read_u16(h + 7);
  m.cpu.hl = read_u16(h + 9);
  m.cpu.de = read_u16(h + 11);
  m.cpu.bc = read_u16(h + 13);
  m.cpu.iy = read_u16(h + 15);
  m.cpu.ix = read_u16(h + 17);
  m.cpu.r = h[20];
  m.cpu.af = read_u16(h + 21);
  m.cpu.sp = read_u16(h + 23);
  // Only IFF2 is stored; the RETN that the format stands for copies it into IFF1.
  const bool enabled = (h[19] & SNA_IFF2) != 0;
  m.cpu.iff = static_cast<uint8_t>((enabled ? IFF1_BIT | IFF2_BIT : 0) | (h[25] << 1));
  m.border_colour = h[26] & 7;
  // Pop the program counter; the stack wraps round the top of memory as the processor's does.
  m.cpu.pc = static_cast<uint16_t>(m.memory[m.cpu.sp] | m.memory[static_cast<uint16_t>(m.cpu.sp + 1)] << 8);
  m.cpu.sp = static_cast<uint16_t>(m.cpu.sp + 2);
  return LoadResult::ok();
}

const char* sna_save_bytes(const Machine& m, std::vector<uint8_t>& out) {
  // The program counter goes onto the stack in the file's copy of RAM; the two bytes must both
  // be RAM, or the file could not give it back.
  const uint16_t low_at = static_cast<uint16_t>(m.cpu.sp - 2);
  const uint16_t high_at = static_cast<uint16_t>(m.cpu.sp - 1);
  if (low_at < RAM_START || high_at < RAM_START) return "cannot save SNA file: the stack is in ROM";
  out.assign(SNA_FILE_SIZE, 0);
  uint8_t* h = out.data();
  h[0] = m.cpu.i;
  write_u16(h + 1, m.cpu.hl_alt);
  write_u16(h + 3, m.cpu.de_alt);
  write_u16(h + 5, m.cpu.bc_alt);
  write_u16(h + 7, m.cpu.af_alt);
  write_u16(h + 9, m.cpu.hl);
  write_u16(h + 11, m.cpu.de);
  write_u16(h + 13, m.cpu.bc);
  write_u16(h + 15, m.cpu.iy);
  write_u16(h + 17, m.cpu.ix);
  h[19] = (m.cpu.iff & IFF2_BIT) ? SNA_IFF2 : 0;
  h[20] = m.cpu.r;
  write_u16(h + 21, m.cpu.af);
  write_u16(h + 23, low_at);
  // Both mode bits set (only a .z80 file can give that) act as mode 2, and the format has no 3.
  const uint8_t mode = static_cast<uint8_t>((m.cpu.iff & IM_BITS) >> 1);
  h[25] = mode > 2 ? 2 : mode;
  h[26] = m.border_colour & 7;
  uint8_t* ram = out.data() + SNA_HEADER_SIZE;
  std::memcpy(ram, m.memory + RAM_START, RAM_SIZE);
  ram[low_at - RAM_START] = lo(m.cpu.pc);
  ram[high_at - RAM_START] = hi(m.cpu.pc);

  return nullptr;
}
