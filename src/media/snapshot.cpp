// .z80 snapshots: the processor's registers, interrupt state, border and the RAM. The 48K's files
// of versions 1 to 3 load (compressed or not) and the 48K saves version 1; the 128K's files are
// read and written by snapshot_128k.cpp. A file for the other model switches the machine to it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "cpu/cpu_state.h"
#include "machine/key_script.h"
#include "machine/memory.h"
#include "machine/machine.h"
#include "machine/paging.h"
#include "media/media.h"
#include "media/snapshot_128k.h"

namespace {

constexpr int V1_HEADER_SIZE = 30;
constexpr uint8_t V1_COMPRESSED = 0x20;  // byte 12: the memory image is compressed
constexpr int V2_ADDITIONAL_LENGTH = 23;  // the additional header of a version-2 file
constexpr int V3_ADDITIONAL_LENGTH = 54;  // version 3, which keeps the T-state within the frame
constexpr int V3_T_STATE_COUNTER = 55;    // its low counter (2 bytes), then the high one
constexpr uint16_t PAGE_UNCOMPRESSED = 0xFFFF;
constexpr uint32_t SNAPSHOT_PAGE_SIZE = 16384;
constexpr uint32_t RAM_START = 0x4000;
constexpr uint32_t RAM_SIZE = 49152;

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void write_u16(uint8_t* p, uint16_t value) {
  p[0] = lo(value);
  p[1] = hi(value);
}

// Where a version-2/3 page of the 48K machine lives; 0 for a page that is not loaded.
uint32_t page_address(uint8_t page) {
  switch (page) {
    case 8: return 0x4000;
    case 4: return 0x8000;
    case 5: return 0xC000;
    default: return 0;
  }
}

void build_v1_header(const Machine& m, uint8_t* header) {
  header[0] = hi(m.cpu.af);
  header[1] = lo(m.cpu.af);
  write_u16(header + 2, m.cpu.bc);
  write_u16(header + 4, m.cpu.hl);
  write_u16(header + 6, m.cpu.pc);
  write_u16(header + 8, m.cpu.sp);
  header[10] = m.cpu.i;
  header[11] = m.cpu.r;
  // Bit 0 carries bit 7 of R; bits 1-3 the border; bit 5 (compressed) stays clear.
  header[12] = static_cast<uint8_t>((m.border_colour & 7) * 2 + (m.cpu.r >> 7));
  write_u16(header + 13, m.cpu.de);
  write_u16(header + 15, m.cpu.bc_alt);
  write_u16(header + 17, m.cpu.de_alt);
  write_u16(header + 19, m.cpu.hl_alt);
  header[21] = hi(m.cpu.af_alt);
  header[22] = lo(m.cpu.af_alt);
  write_u16(header + 23, m.cpu.iy);
  write_u16(header + 25, m.cpu.ix);
  header[27] = (m.cpu.iff & IFF1_BIT) ? 0xFF : 0x00;
  header[28] = (m.cpu.iff & IFF2_BIT) ? 0xFF : 0x00;
  header[29] = static_cast<uint8_t>((m.cpu.iff & IM_BITS) >> 1);
}

}  // namespace

void snapshot_apply_header(Machine& m, const uint8_t* header) {
  machine_reset(m);
  key_script_skip_start_up(m);
  m.cpu.iff = static_cast<uint8_t>((header[27] != 0 ? IFF1_BIT : 0) | (header[28] != 0 ? IFF2_BIT : 0) |
                                 ((header[29] & 3) << 1));
  set_hi(m.cpu.af, header[0]);
  set_lo(m.cpu.af, header[1]);
  m.cpu.bc = read_u16(header + 2);
  m.cpu.hl = read_u16(header + 4);
  m.cpu.pc = read_u16(header + 6);
  if (m.cpu.pc == 0) m.cpu.pc = read_u16(header + 32);  // versions 2 and 3 keep PC in the extra header
  m.cpu.sp = read_u16(header + 8);
  m.cpu.i = header[10];
  m.cpu.r = static_cast<uint8_t>((header[11] & 0x7F) | ((header[12] & 1) << 7));
  m.border_colour = (header[12] >> 1) & 7;
  m.cpu.de = read_u16(header + 13);
  m.cpu.bc_alt = read_u16(header + 15);
  m.cpu.de_alt = read_u16(header + 17);
  m.cpu.hl_alt = read_u16(header + 19);
  set_hi(m.cpu.af_alt, header[21]);
  set_lo(m.cpu.af_alt, header[22]);
  m.cpu.iy = read_u16(header + 23);
  m.cpu.ix = read_u16(header + 25);
}

void snapshot_unpack(Machine& m, const uint8_t* in, uint16_t destination, int32_t count) {
  const int32_t end = count < 0 ? 0 : (count > 65536 ? 65536 : count);
  uint8_t* memory = m.memory;
  // out runs on past 0xFFFF so that a run's step back stays in step; only writes are dropped.
  uint32_t out = destination;
  auto put = [&](uint8_t value) {
    if (out <= 0xFFFF) memory[out] = value;
    ++out;
  };
  uint8_t previous = 0;
  int32_t i = 0;
  while (i < end) {
    const uint8_t b = in[i++];
    if (b == 0xED && previous == 0xED) {
      // ED ED count value: the first ED went out as a literal and is overwritten by the run.
      if (i >= end) return;
      const uint8_t repeat = in[i++];
      if (repeat == 0) return;  // ED ED 00: end marker
      if (i >= end) return;
      const uint8_t value = in[i++];
      --out;
      for (int k = 0; k < repeat; ++k) put(value);
      previous = 0;  // an ED right after a run starts afresh
    } else {
      put(b);
      previous = b;
    }
  }
}

LoadResult snapshot_load_bytes(Machine& m, const uint8_t* data, size_t size) {
  // Copies up to count bytes from position on; a position past the end gives nothing.
  auto take = [&](size_t position, void* out, size_t count) -> size_t {
    if (position >= size) return 0;
    const size_t got = std::min(count, size - position);
    std::memcpy(out, data + position, got);
    return got;
  };
  // A file shorter than the header leaves the missing bytes 0.
  uint8_t header[SNAPSHOT_HEADER_SIZE] = {};
  take(0, header, sizeof header);
  if (snapshot_header_is_128k(header)) return snapshot_load_128k(m, data, size, header);
  // Compressed data before unpacking: at most what one image can need.
  std::vector<uint8_t> scratch(65536);

  // From here on the file is the 48K's; a 128K machine becomes a 48K one to take it.
  const auto become_48k = [&] {
    if (m.model != Model::Spectrum48) machine_set_model(m, Model::Spectrum48);
  };

  if (read_u16(header + 6) != 0) {  // version 1: one 48 KB image after the 30-byte header
    become_48k();
    snapshot_apply_header(m, header);
    if (header[12] & V1_COMPRESSED) {
      const size_t got = take(V1_HEADER_SIZE, scratch.data(), scratch.size());
      snapshot_unpack(m, scratch.data(), RAM_START, static_cast<int32_t>(got));
    } else {
      take(V1_HEADER_SIZE, m.memory + RAM_START, RAM_SIZE);
    }
    return LoadResult::ok();
  }

  // Versions 2 and 3: separate 16 KB pages after the additional header.
  if (header[34] != 0) return LoadResult::refused("unsupported hardware type");
  become_48k();
  snapshot_apply_header(m, header);
  if (read_u16(header + 30) >= V3_ADDITIONAL_LENGTH)
    m.cpu.t = z80_frame_t(header + V3_T_STATE_COUNTER, model_timing(m.model));
  LoadResult result = LoadResult::ok();
  size_t position = V1_HEADER_SIZE + 2 + read_u16(header + 30);
  for (;;) {
    uint8_t block[3];
    if (take(position, block, 3) < 3) break;
    position += 3;
    const uint16_t length = read_u16(block);
    const uint32_t stored = length == PAGE_UNCOMPRESSED ? SNAPSHOT_PAGE_SIZE : length;
    const uint32_t address = page_address(block[2]);
    if (address == 0) {
      // Page 0 (a ROM page) is skipped quietly; any other unknown page is reported.
      if (block[2] != 0) result.message = "invalid page number";
    } else if (length == PAGE_UNCOMPRESSED) {
      take(position, m.memory + address, SNAPSHOT_PAGE_SIZE);
    } else {
      const size_t got = take(position, scratch.data(), length);
      snapshot_unpack(m, scratch.data(), static_cast<uint16_t>(address), static_cast<int32_t>(got));
    }
    position += stored;
  }
  return result;
}

std::vector<uint8_t> snapshot_save_bytes(const Machine& m) {
  std::vector<uint8_t> file(V1_HEADER_SIZE);
  build_v1_header(m, file.data());
  if (m.model == Model::Spectrum128) {
    snapshot_save_128k(m, file);
    return file;
  }
  const auto append = [&](const uint8_t* bytes, size_t count) {
    const size_t at = file.size();
    file.resize(at + count);
    std::memcpy(file.data() + at, bytes, count);
  };
  if (m.cpu.pc != 0) {
    append(m.memory + RAM_START, RAM_SIZE);
    return file;
  }
  // A PC of 0 at offset 6 marks a version-2 file, so write one: PC goes into the additional
  // header (hardware mode 0, the 48K machine) and memory as three uncompressed pages.
  uint8_t additional[2 + V2_ADDITIONAL_LENGTH] = {};
  write_u16(additional, V2_ADDITIONAL_LENGTH);
  write_u16(additional + 2, m.cpu.pc);
  append(additional, sizeof additional);
  for (const uint8_t page : {8, 4, 5}) {
    uint8_t block[3];
    write_u16(block, PAGE_UNCOMPRESSED);
    block[2] = page;
    append(block, 3);
    append(m.memory + page_address(page), SNAPSHOT_PAGE_SIZE);
  }
  return file;
}
