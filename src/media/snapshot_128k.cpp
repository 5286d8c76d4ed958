// .z80 snapshots of the 128K: the additional header of versions 2 and 3 names the machine, holds
// the last value written to the paging port and the AY's registers, and the eight RAM banks
// follow as pages 3-10 (bank = page - 3), each compressed or stored whole.
#include "media/snapshot_128k.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cpu/cpu_state.h"
#include "machine/machine.h"
#include "machine/paging.h"
#include "media/media.h"
#include "sound/ay.h"

namespace {

// Offsets in the file's first bytes (the 30-byte first header, then the additional one).
constexpr int AT_PC_V1 = 6;
constexpr int AT_ADDITIONAL_LENGTH = 30;
constexpr int AT_PC = 32;
constexpr int AT_HARDWARE = 34;
constexpr int AT_LATCH = 35;
constexpr int AT_INTERFACE_1 = 36;  // 0xFF: the Interface 1 ROM is paged in
constexpr int AT_FLAGS = 37;
constexpr int AT_AY_SELECTED = 38;
constexpr int AT_AY_REGISTERS = 39;
constexpr int AT_TSTATE_COUNTERS = 55;  // version 3: low counter (2 bytes), high counter (1)

constexpr uint16_t V2_LENGTH = 23;
constexpr uint16_t V3_LENGTH = 54;
constexpr uint16_t V3_LONG_LENGTH = 55;  // version 3 with the +3's 0x1FFD byte
constexpr uint8_t HARDWARE_128K_V3 = 4;
constexpr uint8_t FLAG_AY_IN_USE = 0x04;
constexpr uint8_t LATCH_BITS = 0x3F;  // bits 6 and 7 of the port do nothing

constexpr uint8_t FIRST_BANK_PAGE = 3;  // pages 3-10 are banks 0-7; 0-2 are ROMs
constexpr uint16_t PAGE_UNCOMPRESSED = 0xFFFF;
constexpr uint8_t RUN_MARK = 0xED;

constexpr char MSG_CUT_SHORT[] = "snapshot file cut short";
constexpr char MSG_DAMAGED_PAGE[] = "damaged page in snapshot file";
constexpr char MSG_MISSING_BANK[] = "RAM bank missing from snapshot file";

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void write_u16(uint8_t* p, uint16_t value) {
  p[0] = lo(value);
  p[1] = hi(value);
}

// Unpacks one compressed page (ED ED count value for a run, every other byte as it is) into
// out; true only when the data fills the 16 KB exactly, with nothing left over.
bool unpack_page(const uint8_t* in, size_t count, uint8_t* out) {
  size_t i = 0;
  uint32_t filled = 0;
  while (i < count) {
    if (in[i] == RUN_MARK && count - i >= 2 && in[i + 1] == RUN_MARK) {
      if (count - i < 4) return false;
      const uint8_t repeat = in[i + 2];
      // A count of 0 is the end mark of a version-1 image, never part of a page.
      if (repeat == 0 || filled + repeat > BANK_SIZE) return false;
      std::fill_n(out + filled, repeat, in[i + 3]);
      filled += repeat;
      i += 4;
    } else {
      if (filled >= BANK_SIZE) return false;
      out[filled++] = in[i++];
    }
  }
  return filled == BANK_SIZE;
}

}  // namespace

bool snapshot_header_is_128k(const uint8_t* header) {
  if (read_u16(header + AT_PC_V1) != 0) return false;  // version 1: always the 48K
  const uint16_t length = read_u16(header + AT_ADDITIONAL_LENGTH);
  const uint8_t hardware = header[AT_HARDWARE];
  // Version 2 numbers the 128K 3 (4 with the Interface 1), version 3 4 (5 with the Interface 1,
  // 6 with the MGT's disk interface); 12 is the grey +2 in both. Bit 7 of the flags ("modify
  // hardware") turns a 128K into a +2, which is the same machine here.
  if (length == V2_LENGTH) return hardware == 3 || hardware == 4 || hardware == 12;
  if (length == V3_LENGTH || length == V3_LONG_LENGTH)
    return hardware == 4 || hardware == 5 || hardware == 6 || hardware == 12;
  return false;
}

LoadResult snapshot_load_128k(Machine& m, const uint8_t* data, size_t size, const uint8_t* header) {
  // The program may be running in the Interface 1's ROM, which this machine does not have.
  if (header[AT_INTERFACE_1] == 0xFF) return LoadResult::refused("unsupported hardware type");
  const size_t first_page = AT_PC + size_t{read_u16(header + AT_ADDITIONAL_LENGTH)};
  if (size < first_page) return LoadResult::refused(MSG_CUT_SHORT);

  // Every page is unpacked aside and checked before the machine is touched.
  std::vector<uint8_t> banks(size_t{RAM_BANKS} * BANK_SIZE);
  bool present[RAM_BANKS] = {};
  size_t position = first_page;
  while (position < size) {
    if (size - position < 3) return LoadResult::refused(MSG_CUT_SHORT);
    const uint16_t length = read_u16(data + position);
    const uint8_t page = data[position + 2];
    const size_t stored = length == PAGE_UNCOMPRESSED ? size_t{BANK_SIZE} : length;
    position += 3;
    if (size - position < stored) return LoadResult::refused(MSG_CUT_SHORT);
    if (page >= FIRST_BANK_PAGE + RAM_BANKS) return LoadResult::refused("invalid page number");
    if (page >= FIRST_BANK_PAGE) {
      // The ROM pages (0 48 BASIC, 1 an interface's ROM, 2 the 128 editor) are left out: the
      // machine runs its own ROMs.
      const int bank = page - FIRST_BANK_PAGE;
      uint8_t* out = banks.data() + size_t{BANK_SIZE} * bank;
      if (length == PAGE_UNCOMPRESSED)
        std::memcpy(out, data + position, BANK_SIZE);
      else if (!unpack_page(data + position, stored, out))
        return LoadResult::refused(MSG_DAMAGED_PAGE);
      present[bank] = true;
    }
    position += stored;
  }
  if (std::find(std::begin(present), std::end(present), false) != std::end(present))
    return LoadResult::refused(MSG_MISSING_BANK);

  if (m.model != Model::Spectrum128) machine_set_model(m, Model::Spectrum128);
  snapshot_apply_header(m, header);
  if (read_u16(header + AT_ADDITIONAL_LENGTH) != V2_LENGTH)
    m.cpu.t = z80_frame_t(header + AT_TSTATE_COUNTERS, model_timing(m.model));
  // The banks go in before the latch is set, so that bank 5 or 2 paged at 0xC000 is copied there
  // from its home as paging keeps it.
  for (int bank = 0; bank < RAM_BANKS; ++bank)
    std::memcpy(bank_data(m, bank), banks.data() + size_t{BANK_SIZE} * bank, BANK_SIZE);
  paging_set(m, header[AT_LATCH] & LATCH_BITS);
  // The registers go in as the program wrote them. The file keeps no envelope position, so the
  // write of the shape register starts the envelope from the beginning of its shape, as the
  // program's own last write of it did; without it a held envelope would stay silent.
  for (uint8_t r = 0; r < 16; ++r) {
    ay_select(m.ay, r);
    ay_write(m.ay, header[AT_AY_REGISTERS + r]);
  }
  ay_select(m.ay, header[AT_AY_SELECTED]);
  return LoadResult::ok();
}

void snapshot_save_128k(const Machine& m, std::vector<uint8_t>& file) {
  write_u16(file.data() + AT_PC_V1, 0);  // marks version 2 or 3
  uint8_t h[AT_PC + V3_LENGTH] = {};  // indexed by file offset; the first 30 bytes stay unused
  write_u16(h + AT_ADDITIONAL_LENGTH, V3_LENGTH);
  write_u16(h + AT_PC, m.cpu.pc);
  h[AT_HARDWARE] = HARDWARE_128K_V3;
  h[AT_LATCH] = m.paging.latch;
  h[AT_FLAGS] = FLAG_AY_IN_USE;
  h[AT_AY_SELECTED] = m.ay.ay_selected;
  std::copy_n(m.ay.ay_regs, 16, h + AT_AY_REGISTERS);
  z80_write_frame_t(h + AT_TSTATE_COUNTERS, m.cpu.t, model_timing(m.model));
  file.insert(file.end(), h + AT_ADDITIONAL_LENGTH, h + sizeof h);
  for (int bank = 0; bank < RAM_BANKS; ++bank) {
    const uint8_t block[3] = {lo(PAGE_UNCOMPRESSED), hi(PAGE_UNCOMPRESSED), static_cast<uint8_t>(FIRST_BANK_PAGE + bank)};
    file.insert(file.end(), block, block + 3);
    const uint8_t* bytes = bank_data(m, bank);
    file.insert(file.end(), bytes, bytes + BANK_SIZE);
  }
}
