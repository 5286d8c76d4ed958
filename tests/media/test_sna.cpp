// .sna snapshots: the header fields, the program counter on the stack, files the loader must
// refuse with the machine left as it was, and saving.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu_state.h"
#include "platform/headless/headless.h"
#include "machine/machine.h"
#include "media/media.h"
#include "media_test_files.h"
#include "test_support.h"

namespace {

using Strings = std::vector<std::string>;

// A 48K file with a different value in every register field, the stack at 0x8000 holding the
// program counter 0x6789, and RAM filled with a pattern.
Bytes sna_file(uint8_t iff_byte = 0x04, uint8_t im = 1, uint8_t border = 5) {
  Bytes file{0x3F};                  // I
  append(file, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});  // HL' DE' BC' AF'
  append(file, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE});              // HL DE BC
  append(file, {0x01, 0x5C, 0x02, 0x40});                          // IY IX
  file.push_back(iff_byte);
  file.push_back(0xC3);              // R
  append(file, {0x45, 0x23});        // AF: F 0x45, A 0x23
  append(file, {0x00, 0x80});        // SP
  file.push_back(im);
  file.push_back(border);
  for (uint32_t a = 0x4000; a < 0x10000; ++a) file.push_back(static_cast<uint8_t>(a * 7 + (a >> 8)));
  file[SNA_HEADER_SIZE + 0x8000 - 0x4000] = 0x89;
  file[SNA_HEADER_SIZE + 0x8001 - 0x4000] = 0x67;
  return file;
}

TEST(Sna, LoadSetsRegistersAndPopsTheProgramCounter) {
  clear_machine();
  machine.key_matrix[2] = 0x00;
  machine.tape_in = 1;
  const Bytes file = sna_file();
  ASSERT_EQ(file.size(), SNA_FILE_SIZE);
  show_load_result(sna_load_bytes(machine, file.data(), file.size()));

  EXPECT_EQ(headless_record().errors, Strings{});
  const CpuState& cpu = machine.cpu;
  EXPECT_EQ(cpu.i, 0x3F);
  EXPECT_EQ(cpu.hl_alt, 0x2211);
  EXPECT_EQ(cpu.de_alt, 0x4433);
  EXPECT_EQ(cpu.bc_alt, 0x6655);
  EXPECT_EQ(cpu.af_alt, 0x8877);
  EXPECT_EQ(cpu.hl, 0xAA99);
  EXPECT_EQ(cpu.de, 0xCCBB);
  EXPECT_EQ(cpu.bc, 0xEEDD);
  EXPECT_EQ(cpu.iy, 0x5C01);
  EXPECT_EQ(cpu.ix, 0x4002);
  EXPECT_EQ(cpu.r, 0xC3);
  EXPECT_EQ(cpu.af, 0x2345);
  EXPECT_EQ(cpu.pc, 0x6789);
  EXPECT_EQ(cpu.sp, 0x8002);
  EXPECT_EQ(cpu.iff, IFF1_BIT | IFF2_BIT | (1 << 1));
  EXPECT_EQ(machine.border_colour, 5);
  EXPECT_TRUE(std::equal(file.begin() + SNA_HEADER_SIZE, file.end(), machine.memory + 0x4000));
  // Everything the file does not hold is as a reset leaves it.
  EXPECT_EQ(machine.key_matrix[2], 0xFF);
  EXPECT_EQ(machine.tape_in, 0);
}

TEST(Sna, InterruptStateAndStackEdges) {
  struct Case {
    uint8_t iff_byte, im;
    uint16_t sp;
    uint8_t expected_iff;
    uint16_t expected_pc, expected_sp;
  };
  // Bit 2 alone says whether interrupts were on; the stack wraps round the top of memory, and
  // the high byte of a program counter at 0xFFFF comes from the ROM's first byte.
  const Case cases[] = {
      {0x04, 0, 0x8000, IFF1_BIT | IFF2_BIT, 0x6789, 0x8002},
      {0x00, 2, 0x8000, 2 << 1, 0x6789, 0x8002},
      {0xFB, 1, 0x8000, 1 << 1, 0x6789, 0x8002},
      {0x04, 1, 0xFFFE, IFF1_BIT | IFF2_BIT | (1 << 1), 0xCDAB, 0x0000},
      {0x04, 1, 0xFFFF, IFF1_BIT | IFF2_BIT | (1 << 1), 0xF3CD, 0x0001},
  };
  REQUIRE_ROM();  // which begins with 0xF3 (DI)
  for (const Case& c : cases) {
    clear_machine();
    Bytes file = sna_file(c.iff_byte, c.im);
    file[23] = static_cast<uint8_t>(c.sp);
    file[24] = static_cast<uint8_t>(c.sp >> 8);
    file[SNA_HEADER_SIZE + 0xFFFE - 0x4000] = 0xAB;
    file[SNA_HEADER_SIZE + 0xFFFF - 0x4000] = 0xCD;
    show_load_result(sna_load_bytes(machine, file.data(), file.size()));
    EXPECT_EQ(machine.cpu.iff, c.expected_iff) << c.sp;
    EXPECT_EQ(machine.cpu.pc, c.expected_pc) << c.sp;
    EXPECT_EQ(machine.cpu.sp, c.expected_sp) << c.sp;
  }
}

TEST(Sna, RefusedFilesLeaveTheMachineAsItWas) {
  struct Case {
    Bytes file;
    const char* message;
  };
  Bytes bad_mode = sna_file(0x04, 3);
  Bytes long_file = sna_file();
  long_file.push_back(0);
  Bytes short_file = sna_file();
  short_file.pop_back();
  Bytes tr_dos(131103, 0);
  tr_dos[49182] = 1;
  const Case cases[] = {
      {{}, "SNA file is not 49179 bytes long"},
      {Bytes(SNA_HEADER_SIZE, 0), "SNA file is not 49179 bytes long"},
      {short_file, "SNA file is not 49179 bytes long"},
      {long_file, "SNA file is not 49179 bytes long"},
      {tr_dos, "unsupported hardware type"},  // a 128K file with the TR-DOS ROM paged in
      {bad_mode, "invalid interrupt mode in SNA file"},
  };
  for (const Case& c : cases) {
    clear_machine();
    std::memset(machine.memory + 0x4000, 0x5A, 0xC000);
    machine.cpu.pc = 0x8000;
    machine.cpu.sp = 0x1234;
    machine.border_colour = 2;
    show_load_result(sna_load_bytes(machine, c.file.data(), c.file.size()));
    EXPECT_EQ(headless_record().errors, Strings{c.message}) << c.file.size();
    EXPECT_EQ(machine.cpu.pc, 0x8000);
    EXPECT_EQ(machine.cpu.sp, 0x1234);
    EXPECT_EQ(machine.border_colour, 2);
    EXPECT_EQ(machine.memory[0x4000], 0x5A);
    EXPECT_EQ(machine.memory[0xFFFF], 0x5A);
  }
}

TEST(Sna, SaveThenLoadGivesTheMachineBack) {
  const auto folder = test_folder();
  for (const uint16_t sp : {0x8000, 0x4002, 0x0000, 0xFFFF}) {
    clear_machine();
    CpuState& cpu = machine.cpu;
    cpu.af = 0x1234;
    cpu.bc = 0x2345;
    cpu.de = 0x3456;
    cpu.hl = 0x4567;
    cpu.ix = 0x5678;
    cpu.iy = 0x6789;
    cpu.pc = 0x789A;
    cpu.sp = sp;
    cpu.af_alt = 0x9ABC;
    cpu.bc_alt = 0xABCD;
    cpu.de_alt = 0xBCDE;
    cpu.hl_alt = 0xCDEF;
    cpu.i = 0x3F;
    cpu.r = 0xC3;
    cpu.iff = IFF1_BIT | IFF2_BIT | (2 << 1);
    machine.border_colour = 6;
    for (uint32_t a = 0x4000; a < 0x10000; ++a) machine.memory[a] = static_cast<uint8_t>(a ^ (a >> 9));
    const std::vector<uint8_t> before(machine.memory, machine.memory + sizeof machine.memory);
    const std::string path = (folder / "out.sna").string();
    sna_save_to(path.c_str());
    EXPECT_EQ(headless_record().errors, Strings{}) << sp;
    // Saving pushes nothing onto the running machine: only the file holds the pushed PC.
    EXPECT_EQ(std::memcmp(machine.memory, before.data(), before.size()), 0) << sp;
    EXPECT_EQ(machine.cpu.sp, sp);

    const Bytes file = read_file(path);
    ASSERT_EQ(file.size(), SNA_FILE_SIZE);
    const uint16_t pushed = static_cast<uint16_t>(sp - 2);
    EXPECT_EQ(file[23] | file[24] << 8, pushed) << sp;
    EXPECT_EQ(file[19], 0x04);
    EXPECT_EQ(file[25], 2);
    EXPECT_EQ(file[26], 6);
    EXPECT_EQ(file[SNA_HEADER_SIZE + pushed - 0x4000], 0x9A) << sp;
    EXPECT_EQ(file[SNA_HEADER_SIZE + static_cast<uint16_t>(pushed + 1) - 0x4000], 0x78) << sp;

    show_load_result(sna_load_bytes(machine, file.data(), file.size()));
    EXPECT_EQ(headless_record().errors, Strings{}) << sp;
    EXPECT_EQ(machine.cpu.af, 0x1234);
    EXPECT_EQ(machine.cpu.hl_alt, 0xCDEF);
    EXPECT_EQ(machine.cpu.pc, 0x789A) << sp;
    EXPECT_EQ(machine.cpu.sp, sp);
    EXPECT_EQ(machine.cpu.r, 0xC3);
    EXPECT_EQ(machine.cpu.iff, IFF1_BIT | IFF2_BIT | (2 << 1));
    EXPECT_EQ(machine.border_colour, 6);
    // RAM comes back but for the two bytes under the stack, which now hold the PC.
    for (uint32_t a = 0x4000; a < 0x10000; ++a) {
      if (a == pushed || a == static_cast<uint16_t>(pushed + 1)) continue;
      if (machine.memory[a] != before[a]) {
        ADD_FAILURE() << "RAM differs at " << a << " with SP " << sp;
        break;
      }
    }
  }
}

TEST(Sna, StackInRomCannotBeSaved) {
  const auto folder = test_folder();
  for (const uint16_t sp : {0x0001, 0x2000, 0x4000, 0x4001}) {
    clear_machine();
    machine.cpu.sp = sp;
    const auto path = folder / "out.sna";
    sna_save_to(path.string().c_str());
    EXPECT_EQ(headless_record().errors, Strings{"cannot save SNA file: the stack is in ROM"}) << sp;
    EXPECT_FALSE(std::filesystem::exists(path)) << sp;
  }
  clear_machine();
  sna_save_to((folder / "no_folder" / "out.sna").string().c_str());
  EXPECT_EQ(headless_record().errors, Strings{"cannot open snapshot file"});
}

}  // namespace
