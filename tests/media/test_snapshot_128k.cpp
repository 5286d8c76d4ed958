// Snapshots of the 128K: .z80 versions 2 and 3 and the two .sna sizes load every bank, the paging
// latch, the AY and the registers, save back exactly, switch the machine's model, and a malformed
// file leaves the running machine exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu_state.h"
#include "machine/machine.h"
#include "machine/paging.h"
#include "media/media.h"
#include "media_test_files.h"
#include "sound/ay.h"
#include "test_support.h"

namespace {

using Errors = std::vector<std::string>;

// Every bank its own bytes at every offset past the first few hundred: a run that compresses
// (different in each bank), a run of EDs, then a pattern.
uint8_t bank_byte(int bank, uint32_t i) {
  if (i < 300) return static_cast<uint8_t>(bank * 16 + 1);
  if (i < 310) return 0xED;
  return static_cast<uint8_t>(i * 7 + (i >> 8) * 13 + bank * 41);
}

Bytes bank_bytes(int bank) {
  Bytes out(BANK_SIZE);
  for (uint32_t i = 0; i < BANK_SIZE; ++i) out[i] = bank_byte(bank, i);
  return out;
}

constexpr uint8_t AY_REGISTERS[16] = {0x11, 0x02, 0x33, 0x04, 0x55, 0x06, 0x17, 0x38,
                                      0x0F, 0x1A, 0x0B, 0x34, 0x12, 0x0E, 0x7F, 0xA5};
constexpr uint8_t AY_SELECTED = 0x0E;

// Registers as a file or a machine holds them; the PC is put where the format wants it.
void set_registers(CpuState& cpu) {
  cpu.af = 0x1234;
  cpu.bc = 0x2345;
  cpu.de = 0x3456;
  cpu.hl = 0x4567;
  cpu.ix = 0x5678;
  cpu.iy = 0x6789;
  cpu.pc = 0x8123;
  cpu.sp = 0x9ABC;
  cpu.af_alt = 0x9ABC;
  cpu.bc_alt = 0xABCD;
  cpu.de_alt = 0xBCDE;
  cpu.hl_alt = 0xCDEF;
  cpu.i = 0x3F;
  cpu.r = 0xC3;
  cpu.iff = IFF1_BIT | IFF2_BIT | (2 << 1);
}

void expect_registers(const CpuState& cpu) {
  CpuState expected{};
  set_registers(expected);
  EXPECT_EQ(cpu.af, expected.af);
  EXPECT_EQ(cpu.bc, expected.bc);
  EXPECT_EQ(cpu.de, expected.de);
  EXPECT_EQ(cpu.hl, expected.hl);
  EXPECT_EQ(cpu.ix, expected.ix);
  EXPECT_EQ(cpu.iy, expected.iy);
  EXPECT_EQ(cpu.pc, expected.pc);
  EXPECT_EQ(cpu.sp, expected.sp);
  EXPECT_EQ(cpu.af_alt, expected.af_alt);
  EXPECT_EQ(cpu.bc_alt, expected.bc_alt);
  EXPECT_EQ(cpu.de_alt, expected.de_alt);
  EXPECT_EQ(cpu.hl_alt, expected.hl_alt);
  EXPECT_EQ(cpu.i, expected.i);
  EXPECT_EQ(cpu.r, expected.r);
  EXPECT_EQ(cpu.iff, expected.iff);
}

// The machine holds every bank's pattern, bank latch & 7 also at 0xC000, and the latch.
void expect_banks(uint8_t latch) {
  ASSERT_EQ(machine.model, Model::Spectrum128);
  EXPECT_EQ(machine.paging.latch, latch);
  for (int bank = 0; bank < RAM_BANKS; ++bank)
    EXPECT_EQ(Bytes(bank_data(machine, bank), bank_data(machine, bank) + BANK_SIZE), bank_bytes(bank)) << "bank " << bank;
  EXPECT_EQ(Bytes(machine.memory + 0xC000, machine.memory + 0x10000), bank_bytes(latch & PAGING_BANK));
  EXPECT_EQ(Bytes(machine.memory + 0x4000, machine.memory + 0x8000), bank_bytes(5));
  EXPECT_EQ(Bytes(machine.memory + 0x8000, machine.memory + 0xC000), bank_bytes(2));
}

// A 128K machine with every bank's pattern, the registers, the AY set and the given latch.
void make_128k_machine(uint8_t latch) {
  clear_machine();
  machine_set_model(machine, Model::Spectrum128);
  for (int bank = 0; bank < RAM_BANKS; ++bank) {
    const Bytes bytes = bank_bytes(bank);
    std::copy(bytes.begin(), bytes.end(), bank_data(machine, bank));
  }
  paging_set(machine, latch);
  set_registers(machine.cpu);
  machine.border_colour = 6;
  for (uint8_t r = 0; r < 16; ++r) {
    ay_select(machine.ay, r);
    ay_write(machine.ay, AY_REGISTERS[r]);
  }
  ay_select(machine.ay, AY_SELECTED);
}

// A 48K machine with RAM and registers of its own, for loads that must switch it or leave it be.
void make_48k_machine() {
  clear_machine();
  for (uint32_t a = 0x4000; a < 0x10000; ++a) machine.memory[a] = static_cast<uint8_t>(a ^ (a >> 7));
  set_registers(machine.cpu);
  machine.border_colour = 3;
}

// .z80 files built here, by the format's own rules and not by the saver.

// Runs of five or more equal bytes, and of two or more EDs, as ED ED count value; the byte after
// a lone ED is always written as it is.
Bytes compress(const Bytes& data) {
  Bytes out;
  size_t i = 0;
  while (i < data.size()) {
    size_t run = 1;
    while (i + run < data.size() && data[i + run] == data[i] && run < 255) ++run;
    if (run >= 5 || (data[i] == 0xED && run >= 2)) {
      append(out, {0xED, 0xED, static_cast<uint8_t>(run), data[i]});
      i += run;
      continue;
    }
    out.push_back(data[i++]);
    if (data[i - 1] == 0xED && i < data.size()) out.push_back(data[i++]);
  }
  return out;
}

Bytes page_block(uint8_t page, const Bytes& data, bool stored = false) {
  Bytes out;
  append_u16(out, stored ? 0xFFFF : static_cast<uint32_t>(data.size()));
  out.push_back(page);
  append(out, data);
  return out;
}

// The first 30 bytes and the additional header of a 128K file (PC 0 in the first header).
Bytes z80_header(uint16_t additional, uint8_t hardware, uint8_t latch, uint8_t flags = 0x04) {
  CpuState cpu{};
  set_registers(cpu);
  Bytes out{hi(cpu.af), lo(cpu.af)};
  append_u16(out, cpu.bc);
  append_u16(out, cpu.hl);
  append_u16(out, 0);
  append_u16(out, cpu.sp);
  append(out, {cpu.i, static_cast<uint8_t>(cpu.r & 0x7F), static_cast<uint8_t>((6 << 1) | (cpu.r >> 7))});
  append_u16(out, cpu.de);
  append_u16(out, cpu.bc_alt);
  append_u16(out, cpu.de_alt);
  append_u16(out, cpu.hl_alt);
  append(out, {hi(cpu.af_alt), lo(cpu.af_alt)});
  append_u16(out, cpu.iy);
  append_u16(out, cpu.ix);
  append(out, {0xFF, 0xFF, 2});
  append_u16(out, additional);
  Bytes extra(additional, 0);
  extra[0] = lo(cpu.pc);
  extra[1] = hi(cpu.pc);
  extra[2] = hardware;
  extra[3] = latch;
  extra[5] = flags;
  extra[6] = AY_SELECTED;
  std::copy(std::begin(AY_REGISTERS), std::end(AY_REGISTERS), extra.begin() + 7);
  append(out, extra);
  return out;
}

// Header and the eight banks as pages 3-10, last bank first (the order is free).
Bytes z80_file(uint16_t additional, uint8_t hardware, uint8_t latch, bool compressed, uint8_t flags = 0x04) {
  Bytes out = z80_header(additional, hardware, latch, flags);
  for (int bank = RAM_BANKS - 1; bank >= 0; --bank) {
    const Bytes bytes = bank_bytes(bank);
    append(out, compressed ? page_block(static_cast<uint8_t>(bank + 3), compress(bytes))
                           : page_block(static_cast<uint8_t>(bank + 3), bytes, true));
  }
  return out;
}

LoadResult load_z80(const Bytes& file) {
  const LoadResult result = snapshot_load_bytes(machine, file.data(), file.size());
  show_load_result(result);
  return result;
}

TEST(Snapshot128K, Z80FilesOfThe128KLoadEveryBankTheLatchAndTheAy) {
  struct Case {
    uint16_t additional;
    uint8_t hardware, latch, flags;
    bool compressed;
  };
  const Case cases[] = {
      {54, 4, 0x13, 0x04, true},   // version 3: bank 3, 48 BASIC
      {54, 4, 0x00, 0x04, false},  // pages stored whole
      {55, 5, 0x0F, 0x04, true},   // version 3 with the +3 byte; 128K + Interface 1 (not paged in)
      {54, 6, 0x25, 0x00, true},   // 128K + MGT; bank 5 paged at 0xC000 too, locked
      {54, 12, 0x1A, 0x80, true},  // the +2, "modify hardware" set; bank 2 and the shadow screen
      {23, 3, 0x17, 0x04, true},   // version 2 numbers the 128K 3
      {23, 4, 0x01, 0x04, false},  // and 4 with the Interface 1
      {23, 12, 0x16, 0x84, true},  // version-2 +2
  };
  for (const bool from_128k : {false, true}) {
    for (const Case& c : cases) {
      if (from_128k)
        make_128k_machine(0x07);
      else
        make_48k_machine();
      machine.key_matrix[1] = 0x00;
      const std::string label = std::to_string(c.additional) + "/" + std::to_string(c.hardware);
      const LoadResult result = load_z80(z80_file(c.additional, c.hardware, c.latch, c.compressed, c.flags));
      ASSERT_TRUE(result.changed) << label;
      EXPECT_EQ(headless_record().errors, Errors{}) << label;
      expect_banks(c.latch);
      expect_registers(machine.cpu);
      EXPECT_EQ(machine.border_colour, 6);
      EXPECT_EQ(Bytes(machine.ay.ay_regs, machine.ay.ay_regs + 16), Bytes(std::begin(AY_REGISTERS), std::end(AY_REGISTERS)))
          << label;
      EXPECT_EQ(machine.ay.ay_selected, AY_SELECTED);
      // The shape register's write started its envelope: shape 0x0E begins at the bottom, rising.
      EXPECT_EQ(machine.ay.gen.env_level, 0);
      EXPECT_EQ(machine.ay.gen.env_step, 1);
      EXPECT_EQ(machine.key_matrix[1], 0xFF) << "the rest as a reset leaves it";
      headless_reset_record();
    }
  }
}

TEST(Snapshot128K, Z80SaveWritesVersionThreeAndLoadsBackExactly) {
  for (const uint8_t latch : {0x00, 0x13, 0x05, 0x1A, 0x3F}) {
    make_128k_machine(latch);
    const int32_t saved_at = 40000 + latch;  // the T-state within the frame, kept by version 3
    machine.cpu.t = saved_at;
    const Bytes file = snapshot_save_bytes(machine);
    ASSERT_EQ(file.size(), 30u + 2 + 54 + 8 * (3 + 16384)) << int(latch);
    EXPECT_EQ(file[6] | file[7] << 8, 0) << "version 2 or 3";
    EXPECT_EQ(file[30] | file[31] << 8, 54);
    EXPECT_EQ(file[32] | file[33] << 8, 0x8123) << "PC";
    EXPECT_EQ(file[34], 4) << "the 128K in version 3";
    EXPECT_EQ(file[35], latch);
    EXPECT_EQ(file[37], 0x04) << "AY in use";
    EXPECT_EQ(file[38], AY_SELECTED);
    EXPECT_EQ(Bytes(file.begin() + 39, file.begin() + 55), Bytes(std::begin(AY_REGISTERS), std::end(AY_REGISTERS)));
    for (int bank = 0; bank < RAM_BANKS; ++bank) {
      const size_t at = 86 + size_t(bank) * (3 + BANK_SIZE);
      EXPECT_EQ(file[at] | file[at + 1] << 8, 0xFFFF) << "stored whole";
      EXPECT_EQ(file[at + 2], bank + 3);
      EXPECT_EQ(Bytes(file.begin() + at + 3, file.begin() + at + 3 + BANK_SIZE), bank_bytes(bank)) << "bank " << bank;
    }

    // Into a 48K machine: it becomes the 128K, and saving it again gives the same file.
    make_48k_machine();
    ASSERT_TRUE(load_z80(file).changed);
    EXPECT_EQ(headless_record().errors, Errors{});
    expect_banks(latch);
    expect_registers(machine.cpu);
    EXPECT_EQ(machine.cpu.t, saved_at);
    EXPECT_EQ(snapshot_save_bytes(machine), file) << int(latch);
  }
}

TEST(Snapshot128K, Z80FilesOfOtherWritersSaveAndLoadBackToTheSameMachine) {
  // A compressed version-3 file and a version-2 file: loaded, saved (as version 3, uncompressed)
  // and loaded again, the two machines are equal in every byte.
  for (const Bytes& file : {z80_file(54, 4, 0x14, true), z80_file(23, 3, 0x0D, true), z80_file(23, 12, 0x02, false)}) {
    clear_machine();
    ASSERT_TRUE(load_z80(file).changed);
    const auto first = std::make_unique<Machine>(machine);
    const Bytes saved = snapshot_save_bytes(machine);
    clear_machine();
    ASSERT_TRUE(load_z80(saved).changed);
    EXPECT_TRUE(machine == *first) << "machine after the second load differs";
    EXPECT_EQ(headless_record().errors, Errors{});
  }
}

// Loads the file into a 48K and into a 128K machine; each must refuse it with the message and
// stay exactly as it was, its model included.
void expect_refused(const Bytes& file, const std::string& message, LoadResult (*load)(const Bytes&),
                    const std::string& label) {
  for (const bool from_128k : {false, true}) {
    if (from_128k)
      make_128k_machine(0x1B);
    else
      make_48k_machine();
    const auto before = std::make_unique<Machine>(machine);
    const LoadResult result = load(file);
    EXPECT_FALSE(result.changed) << label;
    EXPECT_EQ(headless_record().errors, Errors{message}) << label;
    EXPECT_TRUE(machine == *before) << label << (from_128k ? " on the 128K" : " on the 48K");
  }
}

TEST(Snapshot128K, MalformedZ80FilesLeaveTheMachineAsItWas) {
  const std::string cut_short = "snapshot file cut short";
  const std::string damaged = "damaged page in snapshot file";
  const std::string hardware = "unsupported hardware type";
  const Bytes good = z80_file(54, 4, 0x11, true);
  auto with = [&](const Bytes& tail) {
    Bytes file = good;
    append(file, tail);
    return file;
  };
  auto pages_with_bank_0 = [&](const Bytes& page) {
    Bytes file = z80_header(54, 4, 0x11);
    for (int bank = 1; bank < RAM_BANKS; ++bank) append(file, page_block(static_cast<uint8_t>(bank + 3), bank_bytes(bank), true));
    append(file, page);
    return file;
  };
  Bytes short_run = bank_bytes(0);
  short_run.pop_back();
  short_run = compress(short_run);
  Bytes long_run = compress(bank_bytes(0));
  append(long_run, {0x00});
  Bytes end_mark = compress(bank_bytes(0));
  append(end_mark, {0xED, 0xED, 0x00, 0x00});
  Bytes if1_paged = good;
  if1_paged[36] = 0xFF;
  Bytes plus_3 = good;
  plus_3[34] = 7;
  Bytes mgt_48k = good;
  mgt_48k[34] = 3;  // 3 is the 128K in version 2 but the 48K with the MGT in version 3
  Bytes pentagon = good;
  pentagon[34] = 9;
  Bytes cut_page = good;
  cut_page.resize(good.size() - 100);
  Bytes cut_header = good;
  cut_header.resize(50);
  Bytes seven_banks = z80_header(54, 4, 0x11);
  for (int bank = 1; bank < RAM_BANKS; ++bank) append(seven_banks, page_block(static_cast<uint8_t>(bank + 3), compress(bank_bytes(bank))));
  Bytes stored_cut = pages_with_bank_0(page_block(3, bank_bytes(0), true));
  stored_cut.pop_back();

  const struct {
    Bytes file;
    std::string message;
    const char* label;
  } cases[] = {
      {cut_page, cut_short, "a page cut short"},
      {stored_cut, cut_short, "a stored page one byte short"},
      {with({0x10, 0x00}), cut_short, "a block header cut short"},
      {cut_header, cut_short, "the additional header cut short"},
      {with(page_block(11, Bytes(16384, 0x0B), true)), "invalid page number", "page 11 (a Multiface ROM)"},
      {with(page_block(0xFF, {0x01})), "invalid page number", "page 255"},
      {pages_with_bank_0(page_block(3, short_run)), damaged, "a page that unpacks one byte short"},
      {pages_with_bank_0(page_block(3, long_run)), damaged, "a page that unpacks one byte long"},
      {pages_with_bank_0(page_block(3, end_mark)), damaged, "a page with an end mark"},
      {seven_banks, "RAM bank missing from snapshot file", "bank 0 missing"},
      {if1_paged, hardware, "the Interface 1 ROM paged in"},
      {plus_3, hardware, "the +3"},
      {mgt_48k, hardware, "version-3 hardware 3"},
      {pentagon, hardware, "the Pentagon"},
  };
  for (const auto& c : cases) expect_refused(c.file, c.message, load_z80, c.label);
}

TEST(Snapshot128K, FortyEightKFilesSwitchA128KMachineBack) {
  // The 48K's own save of a machine, as .z80 and .sna.
  make_48k_machine();
  const auto saved_48k = std::make_unique<Machine>(machine);
  const Bytes z80 = snapshot_save_bytes(machine);
  std::vector<uint8_t> sna;
  ASSERT_EQ(sna_save_bytes(machine, sna), nullptr);

  make_128k_machine(0x13);
  ASSERT_TRUE(load_z80(z80).changed);
  EXPECT_EQ(machine.model, Model::Spectrum48);
  EXPECT_EQ(machine.paging.latch, 0);
  EXPECT_TRUE(std::equal(machine.memory + 0x4000, machine.memory + 0x10000, saved_48k->memory + 0x4000));
  EXPECT_EQ(std::memcmp(machine.memory, machine.rom, ROM_SIZE), 0) << "the 48K ROM";
  expect_registers(machine.cpu);

  make_128k_machine(0x05);
  show_load_result(sna_load_bytes(machine, sna.data(), sna.size()));
  EXPECT_EQ(headless_record().errors, Errors{});
  EXPECT_EQ(machine.model, Model::Spectrum48);
  EXPECT_EQ(machine.cpu.pc, 0x8123);
  EXPECT_EQ(machine.cpu.sp, 0x9ABC);
  const uint16_t pushed = 0x9ABC - 2;
  for (uint32_t a = 0x4000; a < 0x10000; ++a) {
    if (a == pushed || a == pushed + 1u) continue;
    ASSERT_EQ(machine.memory[a], saved_48k->memory[a]) << a;
  }
}

// .sna files of the 128K built here: the 48K layout with SP as it is, then PC, the latch, the
// TR-DOS flag and the banks other than 5, 2 and the paged one.
Bytes sna_128k_file(uint8_t latch, uint8_t tr_dos = 0) {
  CpuState cpu{};
  set_registers(cpu);
  Bytes out{cpu.i};
  for (const uint16_t pair : {cpu.hl_alt, cpu.de_alt, cpu.bc_alt, cpu.af_alt, cpu.hl, cpu.de, cpu.bc, cpu.iy, cpu.ix})
    append_u16(out, pair);
  append(out, {0x04, cpu.r});
  append_u16(out, cpu.af);
  append_u16(out, cpu.sp);
  append(out, {2, 6});
  const int paged = latch & 7;
  for (const int bank : {5, 2, paged}) append(out, bank_bytes(bank));
  append_u16(out, cpu.pc);
  append(out, {latch, tr_dos});
  for (int bank = 0; bank < RAM_BANKS; ++bank)
    if (bank != 5 && bank != 2 && bank != paged) append(out, bank_bytes(bank));
  return out;
}

LoadResult load_sna(const Bytes& file) {
  const LoadResult result = sna_load_bytes(machine, file.data(), file.size());
  show_load_result(result);
  return result;
}

TEST(Snapshot128K, SnaFilesOfBothSizesLoadAndSaveBackByteForByte) {
  struct Case {
    uint8_t latch;
    size_t size;
  };
  const Case cases[] = {
      {0x00, 131103},  // bank 0 paged: five banks follow
      {0x05, 147487},  // bank 5 paged: it comes twice and six follow
      {0x1A, 147487},  // bank 2, the shadow screen, 48 BASIC
      {0x37, 131103},  // bank 7, 48 BASIC, locked
  };
  for (const Case& c : cases) {
    make_48k_machine();
    const Bytes file = sna_128k_file(c.latch);
    ASSERT_EQ(file.size(), c.size);
    ASSERT_TRUE(load_sna(file).changed) << int(c.latch);
    EXPECT_EQ(headless_record().errors, Errors{});
    expect_banks(c.latch);
    expect_registers(machine.cpu);  // PC from its own field, SP as stored: nothing popped
    EXPECT_EQ(machine.border_colour, 6);

    std::vector<uint8_t> saved;
    ASSERT_EQ(sna_save_bytes(machine, saved), nullptr);
    EXPECT_TRUE(saved == file) << "saved file differs for latch " << int(c.latch);
  }
}

TEST(Snapshot128K, MalformedSnaFilesLeaveTheMachineAsItWas) {
  const std::string length = "SNA file is not 49179 bytes long";
  const std::string mismatch = "SNA file length does not fit its paged bank";
  auto resized = [](Bytes file, size_t size) {
    file.resize(size, 0);
    return file;
  };
  Bytes bad_mode = sna_128k_file(0x00);
  bad_mode[25] = 3;
  Bytes bank_5_short = sna_128k_file(0x05);
  bank_5_short.resize(131103);
  const struct {
    Bytes file;
    std::string message;
    const char* label;
  } cases[] = {
      {resized(sna_128k_file(0x00), 131102), length, "one byte short"},
      {resized(sna_128k_file(0x00), 131104), length, "one byte long"},
      {resized(sna_128k_file(0x05), 147486), length, "the long form one byte short"},
      {resized(sna_128k_file(0x05), 147488), length, "the long form one byte long"},
      {resized(sna_128k_file(0x00), SNA_FILE_SIZE + 2), length, "the extension cut after PC"},
      {resized(sna_128k_file(0x00), SNA_FILE_SIZE + 4), length, "nothing after the extension"},
      {bank_5_short, mismatch, "bank 5 paged but five banks follow"},
      {resized(sna_128k_file(0x03), 147487), mismatch, "bank 3 paged but six banks follow"},
      {sna_128k_file(0x00, 1), "unsupported hardware type", "TR-DOS paged in"},
      {bad_mode, "invalid interrupt mode in SNA file", "interrupt mode 3"},
  };
  for (const auto& c : cases) expect_refused(c.file, c.message, load_sna, c.label);
}

}  // namespace
