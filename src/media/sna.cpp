// .sna snapshots: 27 bytes of registers, then the 48 KB of RAM from 0x4000. On the 48K the program
// counter has no field of its own: it sits on the machine's stack, as if an interrupt had just
// pushed it, and the load pops it as the RETN that ends an interrupt would. The 128K's files
// carry it after the RAM, with the paging latch and the banks not paged in.
#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "cpu/cpu_state.h"
#include "machine/key_script.h"
#include "machine/memory.h"
#include "machine/machine.h"
#include "machine/paging.h"
#include "media/media.h"

namespace {

constexpr uint32_t RAM_START = 0x4000;
constexpr uint32_t RAM_SIZE = 49152;
constexpr uint8_t SNA_IFF2 = 0x04;  // byte 19: the interrupt flip-flop IFF2
constexpr uint8_t LATCH_BITS = 0x3F;  // bits 6 and 7 of the paging port do nothing

// The 128K's extension after the 48K image: PC, the paging latch, and whether the TR-DOS ROM of
// a Beta disk interface was paged in.
constexpr size_t AT_PC = SNA_FILE_SIZE;
constexpr size_t AT_LATCH = SNA_FILE_SIZE + 2;
constexpr size_t AT_TR_DOS = SNA_FILE_SIZE + 3;
constexpr size_t FIRST_BANKS = 3;  // 5, 2 and the paged bank, in the 48K image's place

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void write_u16(uint8_t* p, uint16_t value) {
  p[0] = lo(value);
  p[1] = hi(value);
}

// The registers, interrupt state and border of the 27-byte header (the program counter aside).
void read_header(Machine& m, const uint8_t* h) {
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
}

void write_header(const Machine& m, uint8_t* h, uint16_t sp) {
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
  write_u16(h + 23, sp);
  // Both mode bits set (only a .z80 file can give that) act as mode 2, and the format has no 3.
  const uint8_t mode = static_cast<uint8_t>((m.cpu.iff & IM_BITS) >> 1);
  h[25] = mode > 2 ? 2 : mode;
  h[26] = m.border_colour & 7;
}

// The banks of a 128K file in their order: 5, 2 and the paged one, then the others ascending
// but for those three (so bank 5 or 2 paged in comes twice and six follow, else five). Returns
// how many there are.
size_t bank_order(uint8_t paged, int (&order)[RAM_BANKS + 1]) {
  size_t n = 0;
  for (const int bank : {5, 2, static_cast<int>(paged)}) order[n++] = bank;
  for (int bank = 0; bank < RAM_BANKS; ++bank)
    if (bank != 5 && bank != 2 && bank != paged) order[n++] = bank;
  return n;
}

// Where the i-th bank of the order lies in the file.
size_t bank_offset(size_t i) {
  return i < FIRST_BANKS ? SNA_HEADER_SIZE + i * BANK_SIZE : AT_TR_DOS + 1 + (i - FIRST_BANKS) * BANK_SIZE;
}

size_t file_size_for(uint8_t paged) {
  return paged == 5 || paged == 2 ? SNA_128K_LONG_FILE_SIZE : SNA_128K_FILE_SIZE;
}

LoadResult load_128k(Machine& m, const uint8_t* data, size_t size) {
  const uint8_t latch = data[AT_LATCH] & LATCH_BITS;
  const uint8_t paged = latch & PAGING_BANK;
  // The program may be running in TR-DOS, whose ROM and disk interface this machine lacks.
  if (data[AT_TR_DOS] != 0) return LoadResult::refused("unsupported hardware type");
  if (size != file_size_for(paged)) return LoadResult::refused("SNA file length does not fit its paged bank");

  if (m.model != Model::Spectrum128) machine_set_model(m, Model::Spectrum128);
  machine_reset(m);
  key_script_skip_start_up(m);
  read_header(m, data);
  m.cpu.pc = read_u16(data + AT_PC);  // its own field: nothing was pushed
  // The banks go in before the latch is set, so that bank 5 or 2 paged at 0xC000 is copied there
  // from its home as paging keeps it; of its two copies in the file the later one stays.
  int order[RAM_BANKS + 1];
  const size_t banks = bank_order(paged, order);
  for (size_t i = 0; i < banks; ++i) std::memcpy(bank_data(m, order[i]), data + bank_offset(i), BANK_SIZE);
  paging_set(m, latch);
  return LoadResult::ok();
}

void save_128k(const Machine& m, std::vector<uint8_t>& out) {
  const uint8_t paged = m.paging.latch & PAGING_BANK;
  out.assign(file_size_for(paged), 0);
  write_header(m, out.data(), m.cpu.sp);
  write_u16(out.data() + AT_PC, m.cpu.pc);
  out[AT_LATCH] = m.paging.latch;
  out[AT_TR_DOS] = 0;
  int order[RAM_BANKS + 1];
  const size_t banks = bank_order(paged, order);
  for (size_t i = 0; i < banks; ++i) std::memcpy(out.data() + bank_offset(i), bank_data(m, order[i]), BANK_SIZE);
}

}  // namespace

LoadResult sna_load_bytes(Machine& m, const uint8_t* data, size_t size) {
  // Everything is checked before the machine is touched.
  const bool is_128k = size == SNA_128K_FILE_SIZE || size == SNA_128K_LONG_FILE_SIZE;
  if (!is_128k && size != SNA_FILE_SIZE) return LoadResult::refused("SNA file is not 49179 bytes long");
  const uint8_t* h = data;
  if (h[25] > 2) return LoadResult::refused("invalid interrupt mode in SNA file");
  if (is_128k) return load_128k(m, data, size);

  if (m.model != Model::Spectrum48) machine_set_model(m, Model::Spectrum48);
  machine_reset(m);
  key_script_skip_start_up(m);  // the machine carries on from where it was saved
  std::memcpy(m.memory + RAM_START, data + SNA_HEADER_SIZE, RAM_SIZE);
  read_header(m, h);
  // Pop the program counter; the stack wraps round the top of memory as the processor's does.
  m.cpu.pc = static_cast<uint16_t>(m.memory[m.cpu.sp] | m.memory[static_cast<uint16_t>(m.cpu.sp + 1)] << 8);
  m.cpu.sp = static_cast<uint16_t>(m.cpu.sp + 2);
  return LoadResult::ok();
}

const char* sna_save_bytes(const Machine& m, std::vector<uint8_t>& out) {
  if (m.model == Model::Spectrum128) {
    save_128k(m, out);
    return nullptr;
  }
  // The program counter goes onto the stack in the file's copy of RAM; the two bytes must both
  // be RAM, or the file could not give it back.
  const uint16_t low_at = static_cast<uint16_t>(m.cpu.sp - 2);
  const uint16_t high_at = static_cast<uint16_t>(m.cpu.sp - 1);
  if (low_at < RAM_START || high_at < RAM_START) return "cannot save SNA file: the stack is in ROM";
  out.assign(SNA_FILE_SIZE, 0);
  write_header(m, out.data(), low_at);
  uint8_t* ram = out.data() + SNA_HEADER_SIZE;
  std::memcpy(ram, m.memory + RAM_START, RAM_SIZE);
  ram[low_at - RAM_START] = lo(m.cpu.pc);
  ram[high_at - RAM_START] = hi(m.cpu.pc);
  return nullptr;
}
