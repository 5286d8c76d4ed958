// The CB page: rotates and shifts, BIT, RES and SET on registers and on (HL), with their costs.
#include <gtest/gtest.h>

#include "instruction_case.h"

namespace {

const std::vector<InstructionCase> CB_CASES = {
    // Rotates and shifts: F = S, Z, parity and bits 5 and 3 of the result plus the carry out; H
    // and N clear.
    {"RLC B 80", {0xCB, 0x00}, {.af = 0x00FE, .bc = 0x8000}, [](CpuState& s) { s.af = 0x0001; s.bc = 0x0100; }, 8},
    {"RRC H 01", {0xCB, 0x0C}, {.hl = 0x0100}, [](CpuState& s) { s.af = 0x0081; s.hl = 0x8000; }, 8},
    {"RL L 80 without carry", {0xCB, 0x15}, {.hl = 0x0080}, [](CpuState& s) { s.af = 0x0045; s.hl = 0x0000; }, 8},
    {"RR A 01 with carry", {0xCB, 0x1F}, {.af = 0x0101}, [](CpuState& s) { s.af = 0x8081; }, 8},
    {"RR A 01 without carry", {0xCB, 0x1F}, {.af = 0x0100}, [](CpuState& s) { s.af = 0x0045; }, 8},
    {"SLA E 81", {0xCB, 0x23}, {.de = 0x0081}, [](CpuState& s) { s.af = 0x0001; s.de = 0x0002; }, 8},
    {"SRA C 81", {0xCB, 0x29}, {.bc = 0x0081}, [](CpuState& s) { s.af = 0x0085; s.bc = 0x00C0; }, 8},
    {"SLL D 80", {0xCB, 0x32}, {.de = 0x8000}, [](CpuState& s) { s.af = 0x0001; s.de = 0x0100; }, 8},
    {"SLL L 00", {0xCB, 0x35}, {.af = 0x00FF}, [](CpuState& s) { s.af = 0x0000; s.hl = 0x0001; }, 8},
    {"SRL D 81", {0xCB, 0x3A}, {.de = 0x8100}, [](CpuState& s) { s.af = 0x0001; s.de = 0x4000; }, 8},
    {"SRL A 50 gives 28, bits 5 and 3 set", {0xCB, 0x3F}, {.af = 0x50C7}, [](CpuState& s) { s.af = 0x282C; }, 8},
    {"RLC (HL) 94 gives 29 with carry", {0xCB, 0x06}, {.hl = 0x9000}, [](CpuState& s) { s.af = 0x0029; }, 15,
     {{0x9000, 0x94}}, {{0x9000, 0x29}}},
    {"RLC (HL)", {0xCB, 0x06}, {.hl = 0x9000}, [](CpuState& s) { s.af = 0x0001; }, 15, {{0x9000, 0x80}},
     {{0x9000, 0x01}}},
    {"RR (HL) takes the carry", {0xCB, 0x1E}, {.af = 0x0001, .hl = 0x9000}, [](CpuState& s) { s.af = 0x0080; },
     15, {{0x9000, 0x00}}, {{0x9000, 0x80}}},
    {"RLC (HL) in ROM: flags only", {0xCB, 0x06}, {.hl = 0x0100}, [](CpuState& s) { s.af = 0x0001; }, 15,
     {{0x0100, 0x80}}, {{0x0100, 0x80}}},

    // BIT: Z and P/V from the tested bit, S only for bit 7, H set, carry kept, bits 5 and 3 from the
    // register whichever bit is tested.
    {"BIT 7,H set", {0xCB, 0x7C}, {.af = 0x0029, .hl = 0x8000}, [](CpuState& s) { s.af = 0x0091; }, 8},
    {"BIT 0,H clear", {0xCB, 0x44}, {.hl = 0x8000}, [](CpuState& s) { s.af = 0x0054; }, 8},
    {"BIT 3,A shows bit 3 of A", {0xCB, 0x5F}, {.af = 0x0800}, [](CpuState& s) { s.af = 0x0818; }, 8},
    {"BIT 6,C of BF shows bits 5 and 3 of C", {0xCB, 0x71}, {.bc = 0x00BF}, [](CpuState& s) { s.af = 0x007C; }, 8},
    {"BIT 0,E of D7 clears bits 5 and 3", {0xCB, 0x43}, {.af = 0x00FF, .de = 0x00D7},
     [](CpuState& s) { s.af = 0x0011; }, 8},
    {"BIT 0,(HL)", {0xCB, 0x46}, {.af = 0x0001, .hl = 0x9000}, [](CpuState& s) { s.af = 0x0011; }, 12,
     {{0x9000, 0x01}}, {{0x9000, 0x01}}},
    {"BIT 5,(HL)", {0xCB, 0x6E}, {.hl = 0x9000}, [](CpuState& s) { s.af = 0x0054; }, 12, {{0x9000, 0xDF}}},

    // RES and SET leave F alone.
    {"SET 7,A", {0xCB, 0xFF}, {.af = 0x005A}, [](CpuState& s) { s.af = 0x805A; }, 8},
    {"SET 0,B", {0xCB, 0xC0}, {.af = 0x00FF}, [](CpuState& s) { s.bc = 0x0100; }, 8},
    {"RES 5,C", {0xCB, 0xA9}, {.bc = 0xFFFF}, [](CpuState& s) { s.bc = 0xFFDF; }, 8},
    {"RES 0,(HL)", {0xCB, 0x86}, {.af = 0x00A5, .hl = 0x9000}, nothing_else, 15, {{0x9000, 0xFF}},
     {{0x9000, 0xFE}}},
    {"SET 3,(HL)", {0xCB, 0xDE}, {.hl = 0x9000}, nothing_else, 15, {{0x9000, 0x00}}, {{0x9000, 0x08}}},
    {"SET 7,(HL) in ROM is dropped", {0xCB, 0xFE}, {.hl = 0x3FFF}, nothing_else, 15, {}, {{0x3FFF, 0x00}}},
};

}  // namespace

TEST(CbPage, RotatesBitResSet) {
  for (const auto& c : CB_CASES) run_instruction_case(c);
}

// Every operand number reaches its own register: SET y,r on a cleared register file sets only
// that register's bit, and the (HL) forms touch only memory.
TEST(CbPage, OperandNumbersMapOntoTheRegisters) {
  const uint16_t CpuState::*pairs[8] = {&CpuState::bc, &CpuState::bc, &CpuState::de, &CpuState::de,
                                        &CpuState::hl, &CpuState::hl, nullptr, &CpuState::af};
  const uint16_t expected_bits[8] = {0x0100, 0x0001, 0x0100, 0x0001, 0x0100, 0x0001, 0, 0x0100};
  for (unsigned z = 0; z < 8; ++z) {
    SCOPED_TRACE(z);
    load_code({0xCB, static_cast<uint8_t>(0xC0 | z)});  // SET 0,r
    cpu.hl = z == 6 ? 0x9000 : 0x0000;
    EXPECT_EQ(cpu_execute(machine, 1), 1 - (z == 6 ? 15 : 8));
    if (pairs[z]) {
      EXPECT_EQ(cpu.*pairs[z], expected_bits[z]);
    } else {
      EXPECT_EQ(machine.memory[0x9000], 0x01);
      EXPECT_EQ(cpu.bc | cpu.de | cpu.af, 0);
    }
  }
}
