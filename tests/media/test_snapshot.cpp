// .z80 snapshots: save and load round trips, versions 2 and 3 with their pages, the unpacker,
// and files that are short, hostile or for other hardware.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu_state.h"
#include "platform/headless/headless.h"
#include "machine/rom.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media_test_files.h"
#include "test_support.h"

namespace {

using Errors = std::vector<std::string>;

// Memory above the ROM filled with a pattern that differs at every address of a page.
void fill_ram_pattern(uint8_t seed) {
  for (uint32_t a = 0x4000; a < 0x10000; ++a) machine.memory[a] = static_cast<uint8_t>(a * 7 + (a >> 8) * 13 + seed);
}

void set_distinct_registers() {
  CpuState& cpu = machine.cpu;
  cpu.af = 0x1234;
  cpu.bc = 0x2345;
  cpu.de = 0x3456;
  cpu.hl = 0x4567;
  cpu.ix = 0x5678;
  cpu.iy = 0x6789;
  cpu.pc = 0x789A;
  cpu.sp = 0x89AB;
  cpu.af_alt = 0x9ABC;
  cpu.bc_alt = 0xABCD;
  cpu.de_alt = 0xBCDE;
  cpu.hl_alt = 0xCDEF;
  cpu.i = 0x3F;
  cpu.r = 0xC3;
  cpu.iff = IFF1_BIT | IFF2_BIT | (2 << 1);
  machine.border_colour = 5;
}

void expect_same_registers(const CpuState& a, const CpuState& b) {
  EXPECT_EQ(a.af, b.af);
  EXPECT_EQ(a.bc, b.bc);
  EXPECT_EQ(a.de, b.de);
  EXPECT_EQ(a.hl, b.hl);
  EXPECT_EQ(a.ix, b.ix);
  EXPECT_EQ(a.iy, b.iy);
  EXPECT_EQ(a.pc, b.pc);
  EXPECT_EQ(a.sp, b.sp);
  EXPECT_EQ(a.af_alt, b.af_alt);
  EXPECT_EQ(a.bc_alt, b.bc_alt);
  EXPECT_EQ(a.de_alt, b.de_alt);
  EXPECT_EQ(a.hl_alt, b.hl_alt);
  EXPECT_EQ(a.i, b.i);
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(a.iff, b.iff);
}

// After a load the rest of the machine is as a reset leaves it.
void scramble_devices() {
  machine.key_matrix[3] = 0x00;
  machine.tape_in = 1;
  machine.ear_out = 1;
}
void expect_devices_reset() {
  EXPECT_EQ(machine.key_matrix[3], 0xFF);
  EXPECT_EQ(machine.tape_in, 0);
  EXPECT_EQ(machine.ear_out, 0);
}

TEST(Snapshot, SaveAndLoadRestoreTheMachine) {
  const auto folder = test_folder();
  for (const uint8_t im : {0, 1, 2}) {
    for (const uint8_t flip_flops : {uint8_t(0), IFF1_BIT, IFF2_BIT, uint8_t(IFF1_BIT | IFF2_BIT)}) {
      clear_machine();
      set_distinct_registers();
      machine.cpu.iff = static_cast<uint8_t>(flip_flops | (im << 1));
      machine.cpu.r = static_cast<uint8_t>(0x41 + 0x80 * (im & 1));
      fill_ram_pattern(im + flip_flops);
      const CpuState saved_cpu = machine.cpu;
      std::vector<uint8_t> saved_ram(machine.memory + 0x4000, machine.memory + 0x10000);
      const std::string path = (folder / "round.z80").string();
      snapshot_save_to(path.c_str());

      fill_ram_pattern(0x55);
      machine.cpu = CpuState{};
      machine.border_colour = 0;
      scramble_devices();
      snapshot_load(path.c_str());
      EXPECT_EQ(headless_record().errors, Errors{});
      expect_same_registers(machine.cpu, saved_cpu);
      EXPECT_EQ(machine.border_colour, 5);
      EXPECT_TRUE(std::equal(saved_ram.begin(), saved_ram.end(), machine.memory + 0x4000)) << "RAM restored";
      expect_devices_reset();
    }
  }
}

TEST(Snapshot, SavedFileIsVersionOneUncompressed) {
  clear_machine();
  set_distinct_registers();
  fill_ram_pattern(1);
  const auto path = test_folder() / "v1.z80";
  snapshot_save_to(path.string().c_str());
  const Bytes file = read_file(path);
  ASSERT_EQ(file.size(), 49182u);
  const Bytes expected_header{0x12, 0x34, 0x45, 0x23, 0x67, 0x45, 0x9A, 0x78, 0xAB, 0x89, 0x3F, 0xC3, 0x0B, 0x56, 0x34,
                              0xCD, 0xAB, 0xDE, 0xBC, 0xEF, 0xCD, 0x9A, 0xBC, 0x89, 0x67, 0x78, 0x56, 0xFF, 0xFF, 0x02};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 30), expected_header);
  EXPECT_TRUE(std::equal(file.begin() + 30, file.end(), machine.memory + 0x4000));

  // The quick-save goes to "tollvane.z80" in the current directory.
  const auto old_directory = std::filesystem::current_path();
  std::filesystem::current_path(path.parent_path());
  snapshot_save();
  std::filesystem::current_path(old_directory);
  EXPECT_EQ(read_file(path.parent_path() / "tollvane.z80"), file);
}

TEST(Snapshot, ProgramCounterZeroSavesAsVersionTwoAndLoadsBack) {
  clear_machine();
  set_distinct_registers();
  machine.cpu.pc = 0;
  fill_ram_pattern(9);
  const CpuState saved_cpu = machine.cpu;
  std::vector<uint8_t> saved_ram(machine.memory + 0x4000, machine.memory + 0x10000);
  const auto path = test_folder() / "pc0.z80";
  snapshot_save_to(path.string().c_str());

  const Bytes file = read_file(path);
  ASSERT_EQ(file.size(), 30u + 2 + 23 + 3 * (3 + 16384));
  EXPECT_EQ(file[6] | file[7] << 8, 0) << "marks version 2";
  EXPECT_EQ(file[30] | file[31] << 8, 23);
  EXPECT_EQ(file[32] | file[33] << 8, 0) << "PC";
  EXPECT_EQ(file[34], 0) << "48K hardware";
  EXPECT_EQ(file[55], 0xFF);
  EXPECT_EQ(file[56], 0xFF);
  EXPECT_EQ(file[57], 8) << "first page";

  fill_ram_pattern(0x77);
  machine.cpu = CpuState{};
  machine.cpu.pc = 0x1234;
  snapshot_load(path.string().c_str());
  EXPECT_EQ(headless_record().errors, Errors{});
  expect_same_registers(machine.cpu, saved_cpu);
  EXPECT_TRUE(std::equal(saved_ram.begin(), saved_ram.end(), machine.memory + 0x4000));
}

// A version-1 header with the given PC and flags byte 12.
Bytes v1_header(uint16_t pc, uint8_t byte12) {
  Bytes out(30, 0);
  out[0] = 0xA1;
  out[6] = static_cast<uint8_t>(pc);
  out[7] = static_cast<uint8_t>(pc >> 8);
  out[11] = 0x7F;
  out[12] = byte12;
  out[29] = 1;
  return out;
}

// A version-2 (additional length 23) or version-3 (54) header.
Bytes v23_header(uint16_t pc, uint8_t hardware, uint16_t additional = 23) {
  Bytes out = v1_header(0, 0);
  append_u16(out, additional);
  Bytes extra(additional, 0);
  extra[0] = static_cast<uint8_t>(pc);
  extra[1] = static_cast<uint8_t>(pc >> 8);
  extra[2] = hardware;
  append(out, extra);
  return out;
}

Bytes page_block(uint8_t page, const Bytes& data, bool stored = false) {
  Bytes out;
  append_u16(out, stored ? 0xFFFF : static_cast<uint32_t>(data.size()));
  out.push_back(page);
  append(out, data);
  return out;
}

// ED ED count value runs that unpack to length bytes of value.
Bytes runs_of(uint8_t value, uint32_t length) {
  Bytes out;
  while (length > 0) {
    const uint32_t n = length > 255 ? 255 : length;
    append(out, {0xED, 0xED, static_cast<uint8_t>(n), value});
    length -= n;
  }
  return out;
}

TEST(Snapshot, VersionOneCompressedFillsExactlyTheRam) {
  clear_machine();
  machine.memory[0x3FFF] = 0x99;  // stands for the ROM's last byte
  Bytes file = v1_header(0x8000, 0x20 | 0x01 | (3 << 1));
  append(file, runs_of(0x11, 0x4000));
  append(file, {0x22, 0xED, 0x05, 0xED, 0x06});  // literal EDs that are no run
  append(file, runs_of(0x33, 0x8000 - 5));
  append(file, {0x00, 0xED, 0xED, 0x00});  // end marker: its 0x00 and first ED fall past 0xFFFF
  const auto path = test_folder() / "v1c.z80";
  write_file(path, file);
  snapshot_load(path.string().c_str());
  EXPECT_EQ(headless_record().errors, Errors{});
  EXPECT_EQ(machine.cpu.pc, 0x8000);
  EXPECT_EQ(machine.cpu.r, 0xFF) << "bit 7 from byte 12";
  EXPECT_EQ(machine.border_colour, 3);
  EXPECT_EQ(machine.cpu.iff, 1 << 1) << "interrupt mode 1, both flip-flops off";
  EXPECT_EQ(machine.memory[0x4000], 0x11);
  EXPECT_EQ(machine.memory[0x7FFF], 0x11);
  EXPECT_EQ(Bytes(machine.memory + 0x8000, machine.memory + 0x8005), (Bytes{0x22, 0xED, 0x05, 0xED, 0x06}));
  EXPECT_EQ(machine.memory[0x8005], 0x33);
  EXPECT_EQ(machine.memory[0xFFFF], 0x33);
}

TEST(Snapshot, VersionTwoAndThreePages) {
  for (const uint16_t additional : {23, 54}) {
    clear_machine();
    Bytes file = v23_header(0x6000, 0, additional);
    append(file, page_block(0, runs_of(0xEE, 16384)));  // a ROM page: skipped quietly
    append(file, page_block(5, runs_of(0x55, 16384)));
    append(file, page_block(8, Bytes(16384, 0x88), true));
    append(file, page_block(4, {0x44, 0xED, 0xED, 0x03, 0x45}));  // unpacks to 4 bytes only
    const auto path = test_folder() / "v23.z80";
    write_file(path, file);
    machine.memory[0x8004] = 0xAB;  // memory a page does not supply keeps its contents
    snapshot_load(path.string().c_str());
    EXPECT_EQ(headless_record().errors, Errors{}) << additional;
    EXPECT_EQ(machine.cpu.pc, 0x6000);
    EXPECT_EQ(machine.memory[0x4000], 0x88);
    EXPECT_EQ(machine.memory[0x7FFF], 0x88);
    EXPECT_EQ(Bytes(machine.memory + 0x8000, machine.memory + 0x8005), (Bytes{0x44, 0x45, 0x45, 0x45, 0xAB}));
    EXPECT_EQ(machine.memory[0xC000], 0x55);
    EXPECT_EQ(machine.memory[0xFFFF], 0x55);
    EXPECT_EQ(std::memcmp(machine.memory, machine.rom, ROM_SIZE), 0) << "the page-0 block went nowhere";
  }
}

// Version 3 keeps the T-state within the frame: Q = 69888 / 4 = 17472; the high counter is 3 in
// the first quarter, 0 in the second; the low one counts down from Q - 1.
TEST(Snapshot, VersionThreeRestoresTheFrameClock) {
  struct Case {
    uint8_t low_lo, low_hi, high;
    int32_t t;
  };
  const Case cases[] = {
      {0x3F, 0x44, 3, 0},              // low 17471: the frame's first T-state
      {0x3E, 0x44, 3, 1},              // low 17470
      {0x00, 0x00, 3, 17471},          // the last of the first quarter
      {0x3F, 0x44, 0, 17472},          // the second quarter starts
      {0x00, 0x00, 2, 69887},          // the frame's last T-state
      {0xFF, 0xFF, 3, 0},              // a count out of range stays inside the frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    clear_machine();
    Bytes file = v23_header(0x6000, 0, 54);
    file[55] = c.low_lo;
    file[56] = c.low_hi;
    file[57] = c.high;
    const auto path = test_folder() / "v3clock.z80";
    write_file(path, file);
    snapshot_load(path.string().c_str());
    EXPECT_EQ(machine.cpu.t, c.t);
    if (c.low_hi != 0xFF) {
      uint8_t written[3];
      z80_write_frame_t(written, c.t, TIMING_48K);
      EXPECT_EQ(Bytes(written, written + 3), (Bytes{c.low_lo, c.low_hi, c.high})) << "and back";
    }
  }
  // Version 2 has no counter: the machine starts from the frame's start, as after a reset.
  clear_machine();
  machine.cpu.t = 1234;
  Bytes file = v23_header(0x6000, 0);
  const auto path = test_folder() / "v2clock.z80";
  write_file(path, file);
  snapshot_load(path.string().c_str());
  EXPECT_EQ(machine.cpu.t, 0);
}

TEST(Snapshot, InvalidPageIsReportedAndSkipped) {
  clear_machine();
  Bytes file = v23_header(0x6000, 0);
  append(file, page_block(3, Bytes(100, 0x33)));
  append(file, page_block(11, Bytes(16384, 0x0B), true));
  append(file, page_block(5, {0x55}));
  const auto path = test_folder() / "badpage.z80";
  write_file(path, file);
  snapshot_load(path.string().c_str());
  // One message for the file, however many of its pages are bad.
  EXPECT_EQ(headless_record().errors, (Errors{"invalid page number"}));
  EXPECT_EQ(machine.memory[0xC000], 0x55) << "loading goes on after the bad blocks";
}

TEST(Snapshot, OtherHardwareLeavesTheMachineUntouched) {
  clear_machine();
  set_distinct_registers();
  fill_ram_pattern(3);
  const auto before_copy = std::make_unique<Machine>(machine);
  const Machine& before = *before_copy;
  Bytes file = v23_header(0x6000, 7, 54);  // version 3 of a +3
  append(file, page_block(8, Bytes(16384, 0x88), true));
  const auto path = test_folder() / "plus3.z80";
  write_file(path, file);
  snapshot_load(path.string().c_str());
  EXPECT_EQ(headless_record().errors, Errors{"unsupported hardware type"});
  EXPECT_EQ(std::memcmp(&machine.cpu, &before.cpu, sizeof before.cpu), 0);
  EXPECT_EQ(std::memcmp(machine.memory, before.memory, sizeof before.memory), 0);
  EXPECT_EQ(machine.border_colour, before.border_colour);
}

TEST(Snapshot, MissingOrUnwritableFile) {
  clear_machine();
  set_distinct_registers();
  const CpuState before = machine.cpu;
  const auto folder = test_folder();
  snapshot_load((folder / "absent.z80").string().c_str());
  EXPECT_EQ(headless_record().errors, Errors{"cannot open snapshot file"});
  expect_same_registers(machine.cpu, before);
  snapshot_save_to((folder / "no_such_folder" / "x.z80").string().c_str());
  EXPECT_EQ(headless_record().errors, (Errors{"cannot open snapshot file", "cannot open snapshot file"}));
}

TEST(Snapshot, ShortFilesReadMissingHeaderBytesAsZero) {
  const auto folder = test_folder();
  // Ten bytes of a version-1 header: the registers they hold, zero for the rest.
  clear_machine();
  set_distinct_registers();
  fill_ram_pattern(4);
  Bytes file = v1_header(0x4321, 0x02);
  file.resize(10);
  write_file(folder / "short1.z80", file);
  snapshot_load((folder / "short1.z80").string().c_str());
  EXPECT_EQ(headless_record().errors, Errors{});
  EXPECT_EQ(machine.cpu.pc, 0x4321);
  EXPECT_EQ(machine.cpu.af, 0xA100);
  EXPECT_EQ(machine.cpu.de, 0);
  EXPECT_EQ(machine.cpu.iff, 0);
  EXPECT_EQ(machine.memory[0xC000], static_cast<uint8_t>(0xC000 * 7 + 0xC0 * 13 + 4)) << "RAM kept";
  // Versions 2/3 cut inside the additional header: hardware byte missing reads as 48K.
  for (size_t length : {size_t(0), size_t(7), size_t(31), size_t(33), size_t(34)}) {
    clear_machine();
    file = v23_header(0x6012, 0);
    file.resize(length);
    write_file(folder / "short2.z80", file);
    snapshot_load((folder / "short2.z80").string().c_str());
    EXPECT_EQ(headless_record().errors, Errors{}) << length;
    EXPECT_EQ(machine.cpu.pc, length >= 34 ? 0x6012 : (length == 33 ? 0x0012 : 0)) << length;
  }
}

struct UnpackCase {
  Bytes input;
  Bytes output;  // what lands from 0x8000 on; the byte after it must stay 0xCC
};

TEST(Snapshot, UnpackRules) {
  const UnpackCase cases[] = {
      {{0xED, 0xED, 0x03, 0x41}, {0x41, 0x41, 0x41}},
      {{0xED, 0x41}, {0xED, 0x41}},
      {{0xED, 0xED, 0x02, 0xED, 0xED, 0x07}, {0xED, 0xED, 0xED, 0x07}},  // an ED after a run is a literal
      {{0x01, 0xED, 0xED, 0x00, 0x02}, {0x01, 0xED}},                    // end marker
      {{0x01, 0xED, 0xED}, {0x01, 0xED}},                                 // cut before the count
      {{0x01, 0xED, 0xED, 0x04}, {0x01, 0xED}},                           // cut before the value
      {{0xED, 0xED, 0x01, 0x09, 0xED, 0xED, 0x02, 0x08}, {0x09, 0x08, 0x08}},
  };
  for (const UnpackCase& c : cases) {
    clear_machine();
    std::memset(machine.memory + 0x8000, 0xCC, 16);
    snapshot_unpack(machine, c.input.data(), 0x8000, static_cast<int32_t>(c.input.size()));
    EXPECT_EQ(Bytes(machine.memory + 0x8000, machine.memory + 0x8000 + c.output.size() + 1),
              [&] {
                Bytes expected = c.output;
                expected.push_back(0xCC);
                return expected;
              }())
        << ::testing::PrintToString(c.input);
  }
}

TEST(Snapshot, UnpackSpillsIntoTheNextPageButNeverPastTheTop) {
  clear_machine();
  std::memset(machine.memory, 0xAA, 0x4000);
  Bytes input = runs_of(0x5A, 16384 + 300);
  append(input, {0x01, 0x02, 0xED, 0xED, 0xFF, 0x03});  // literal and run past the top
  machine.cpu.af = 0x1234;  // the processor's state lies right after memory
  const CpuState cpu_before = machine.cpu;
  snapshot_unpack(machine, input.data(), 0xC000, static_cast<int32_t>(input.size()));
  EXPECT_EQ(machine.memory[0xFFFF], 0x5A);
  for (uint32_t a = 0; a < 0x4000; ++a) ASSERT_EQ(machine.memory[a], 0xAA) << "wrapped to " << a;
  EXPECT_EQ(std::memcmp(&machine.cpu, &cpu_before, sizeof cpu_before), 0) << "written past 0xFFFF";

  // Page 8 data longer than a page lands in page 4's addresses.
  clear_machine();
  input = runs_of(0x77, 16384 + 10);
  snapshot_unpack(machine, input.data(), 0x4000, static_cast<int32_t>(input.size()));
  EXPECT_EQ(machine.memory[0x8009], 0x77);
  EXPECT_EQ(machine.memory[0x800A], 0x00);
}

}  // namespace
