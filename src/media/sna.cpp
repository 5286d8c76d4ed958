// .sna snapshots of the 48K machine: 27 bytes of registers, then the 48 KB of RAM. The program
// counter has no field of its own: it sits on the machine's stack, as if an interrupt had just
// pushed it, and the load pops it as the RETN that ends an interrupt would.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpu/cpu_state.h"
#include "host/host.h"
#include "machine/key_script.h"
#include "machine/memory.h"
#include "machine/state.h"
#include "media/media.h"
#include "media/media_file.h"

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

void sna_load_bytes(const uint8_t* data, size_t size) {
  // Everything is checked before the machine is touched.
  if (std::find(std::begin(SNA_128K_SIZES), std::end(SNA_128K_SIZES), size) != std::end(SNA_128K_SIZES)) {
    host_error_box("unsupported hardware type");
    return;
  }
  if (size != SNA_FILE_SIZE) {
    host_error_box("SNA file is not 49179 bytes long");
    return;
  }
  const uint8_t* h = data;
  if (h[25] > 2) {
    host_error_box("invalid interrupt mode in SNA file");
    return;
  }

  machine_reset();
  key_script_skip_start_up();  // the machine carries on from where it was saved
  std::memcpy(machine.memory + RAM_START, data + SNA_HEADER_SIZE, RAM_SIZE);
  CpuState& cpu = machine.cpu;
  cpu.i = h[0];
  cpu.hl_alt = read_u16(h + 1);
  cpu.de_alt = read_u16(h + 3);
  cpu.bc_alt = read_u16(h + 5);
  cpu.af_alt = read_u16(h + 7);
  cpu.hl = read_u16(h + 9);
  cpu.de = read_u16(h + 11);
  cpu.bc = read_u16(h + 13);
  cpu.iy = read_u16(h + 15);
  cpu.ix = read_u16(h + 17);
  cpu.r = h[20];
  cpu.af = read_u16(h + 21);
  cpu.sp = read_u16(h + 23);
  // Only IFF2 is stored; the RETN that the format stands for copies it into IFF1.
  const bool enabled = (h[19] & SNA_IFF2) != 0;
  cpu.iff = static_cast<uint8_t>((enabled ? IFF1_BIT | IFF2_BIT : 0) | (h[25] << 1));
  machine.border_colour = h[26] & 7;
  // Pop the program counter; the stack wraps round the top of memory as the processor's does.
  cpu.pc = static_cast<uint16_t>(machine.memory[cpu.sp] | machine.memory[static_cast<uint16_t>(cpu.sp + 1)] << 8);
  cpu.sp = static_cast<uint16_t>(cpu.sp + 2);
}

void sna_save_to(const char* file_name) {
  const CpuState& cpu = machine.cpu;
  // The program counter goes onto the stack in the file's copy of RAM; the two bytes must both
  // be RAM, or the file could not give it back.
  const uint16_t low_at = static_cast<uint16_t>(cpu.sp - 2);
  const uint16_t high_at = static_cast<uint16_t>(cpu.sp - 1);
  if (low_at < RAM_START || high_at < RAM_START) {
    host_error_box("cannot save SNA file: the stack is in ROM");
    return;
  }
  uint8_t file_bytes[SNA_FILE_SIZE];
  uint8_t* h = file_bytes;
  h[0] = cpu.i;
  write_u16(h + 1, cpu.hl_alt);
  write_u16(h + 3, cpu.de_alt);
  write_u16(h + 5, cpu.bc_alt);
  write_u16(h + 7, cpu.af_alt);
  write_u16(h + 9, cpu.hl);
  write_u16(h + 11, cpu.de);
  write_u16(h + 13, cpu.bc);
  write_u16(h + 15, cpu.iy);
  write_u16(h + 17, cpu.ix);
  h[19] = (cpu.iff & IFF2_BIT) ? SNA_IFF2 : 0;
  h[20] = cpu.r;
  write_u16(h + 21, cpu.af);
  write_u16(h + 23, low_at);
  // Both mode bits set (only a .z80 file can give that) act as mode 2, and the format has no 3.
  const uint8_t mode = static_cast<uint8_t>((cpu.iff & IM_BITS) >> 1);
  h[25] = mode > 2 ? 2 : mode;
  h[26] = machine.border_colour & 7;
  uint8_t* ram = file_bytes + SNA_HEADER_SIZE;
  std::memcpy(ram, machine.memory + RAM_START, RAM_SIZE);
  ram[low_at - RAM_START] = lo(cpu.pc);
  ram[high_at - RAM_START] = hi(cpu.pc);

  MediaFile file = media_open_write(file_name);
  if (!file) {
    host_error_box("cannot open snapshot file");
    return;
  }
  std::fwrite(file_bytes, 1, sizeof file_bytes, file.get());
}
