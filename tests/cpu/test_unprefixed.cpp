// The main instruction page by opcode group: results, flags, T-states and where pc ends.
#include <gtest/gtest.h>

#include "instruction_case.h"
#include "machine/scheduler.h"

namespace {

// Each case gives a name, the code bytes, the starting registers, a lambda that edits the expected
// final state, and the T-states. Optional trailing fields give memory bytes set beforehand, memory
// bytes expected afterwards, and a further count used by the multi-instruction cases. F reads as
// S=80, Z=40, bit 5=20, H=10, bit 3=08, PV=04, N=02, C=01. For example, 7F+01 gives A=80 and F=94,
// which is S, H and PV together.
const std::vector<InstructionCase> ARITHMETIC_CASES = {
    // 8-bit arithmetic and logic at the edges of carry, half carry and overflow; bits 5 and 3 of F
    // from the result.
    {"ADD A,B 7F+01 overflows", {0x80}, {.af = 0x7F00, .bc = 0x0100}, [](CpuState& s) { s.af = 0x8094; }, 4},
    {"ADD A,n FF+01 carries", {0xC6, 0x01}, {.af = 0xFF00}, [](CpuState& s) { s.af = 0x0051; }, 7},
    {"SUB C 80-01 overflows", {0x91}, {.af = 0x8000, .bc = 0x0001}, [](CpuState& s) { s.af = 0x7F3E; }, 4},
    {"SUB n 00-01 borrows", {0xD6, 0x01}, {.af = 0x0000}, [](CpuState& s) { s.af = 0xFFBB; }, 7},
    {"ADC A,D FF+00+carry", {0x8A}, {.af = 0xFF01}, [](CpuState& s) { s.af = 0x0051; }, 4},
    {"SBC A,A with carry", {0x9F}, {.af = 0x3C01}, [](CpuState& s) { s.af = 0xFFBB; }, 4},
    {"SBC A,E without carry", {0x9B}, {.af = 0x5000, .de = 0x0050}, [](CpuState& s) { s.af = 0x0042; }, 4},
    {"ADD A,B to 28 sets bits 5 and 3", {0x80}, {.af = 0x2000, .bc = 0x0800}, [](CpuState& s) { s.af = 0x2828; }, 4},
    // CP takes bits 5 and 3 from the operand, not from the difference.
    {"CP (HL) equal: bits 5 and 3 of the operand", {0xBE}, {.af = 0x2800, .hl = 0x9000},
     [](CpuState& s) { s.af = 0x286A; }, 7, {{0x9000, 0x28}}},
    {"CP n keeps A; 28-30 = F8 but only bit 5 shows", {0xFE, 0x30}, {.af = 0x2800},
     [](CpuState& s) { s.af = 0x28A3; }, 7},
    {"AND n to 28", {0xE6, 0x28}, {.af = 0xFF00}, [](CpuState& s) { s.af = 0x283C; }, 7},
    {"AND n sets H and parity", {0xE6, 0x0F}, {.af = 0xF0FF}, [](CpuState& s) { s.af = 0x0054; }, 7},
    {"XOR A", {0xAF}, {.af = 0x12FF}, [](CpuState& s) { s.af = 0x0044; }, 4},
    {"OR (HL)", {0xB6}, {.af = 0x01FF, .hl = 0x9000}, [](CpuState& s) { s.af = 0x0304; }, 7, {{0x9000, 0x02}}},
    {"OR H", {0xB4}, {.af = 0x0100, .hl = 0x8000}, [](CpuState& s) { s.af = 0x8184; }, 4},

    // INC and DEC keep the carry; bits 5 and 3 from the result.
    {"INC A 7F", {0x3C}, {.af = 0x7F29}, [](CpuState& s) { s.af = 0x8095; }, 4},
    {"DEC B 80", {0x05}, {.af = 0x0001, .bc = 0x8000}, [](CpuState& s) { s.af = 0x003F; s.bc = 0x7F00; }, 4},
    {"DEC L 00", {0x2D}, {.af = 0x0028, .hl = 0x1200}, [](CpuState& s) { s.af = 0x00BA; s.hl = 0x12FF; }, 4},
    {"INC A to 28", {0x3C}, {.af = 0x2700}, [](CpuState& s) { s.af = 0x2828; }, 4},
    {"INC (HL) FF", {0x34}, {.af = 0x0000, .hl = 0x9000}, [](CpuState& s) { s.af = 0x0050; }, 11,
     {{0x9000, 0xFF}}, {{0x9000, 0x00}}},
    {"DEC (HL) 01", {0x35}, {.af = 0x0001, .hl = 0x9000}, [](CpuState& s) { s.af = 0x0043; }, 11,
     {{0x9000, 0x01}}, {{0x9000, 0x00}}},
    {"INC (HL) in ROM: flags only", {0x34}, {.af = 0x00FF, .hl = 0x1000}, [](CpuState& s) { s.af = 0x0095; },
     11, {{0x1000, 0x7F}}, {{0x1000, 0x7F}}},
    {"INC DE wraps, no flags", {0x13}, {.af = 0x00FF, .de = 0xFFFF}, [](CpuState& s) { s.de = 0; }, 6},
    {"DEC BC wraps", {0x0B}, {.bc = 0x0000}, [](CpuState& s) { s.bc = 0xFFFF; }, 6},
    {"INC SP", {0x33}, {.sp = 0x1234}, [](CpuState& s) { s.sp = 0x1235; }, 6},

    // ADD HL,rr: H from bit 11, S/Z/PV kept, N cleared, bits 5 and 3 from the high byte.
    {"ADD HL,BC 0FFF+1", {0x09}, {.af = 0x00FF, .bc = 0x0001, .hl = 0x0FFF},
     [](CpuState& s) { s.af = 0x00D4; s.hl = 0x1000; }, 11},
    {"ADD HL,DE FFFF+1 does not set Z", {0x19}, {.af = 0x0000, .de = 0x0001, .hl = 0xFFFF},
     [](CpuState& s) { s.af = 0x0011; s.hl = 0x0000; }, 11},
    {"ADD HL,HL", {0x29}, {.hl = 0x8000}, [](CpuState& s) { s.af = 0x0001; s.hl = 0x0000; }, 11},
    {"ADD HL,SP: 33 gives bit 5", {0x39}, {.hl = 0x1000, .sp = 0x2345}, [](CpuState& s) { s.af = 0x0020; s.hl = 0x3345; }, 11},
    {"ADD HL,DE: 08 gives bit 3", {0x19}, {.af = 0x0028, .de = 0x0028, .hl = 0x0800},
     [](CpuState& s) { s.af = 0x0008; s.hl = 0x0828; }, 11},

    // DAA, CPL and the accumulator rotates: bits 5 and 3 from A as it ends up. SCF and CCF here
    // follow an instruction that computed no flags, so they take them from A OR F.
    {"DAA after 15+27", {0x27}, {.af = 0x3C00}, [](CpuState& s) { s.af = 0x4214; }, 4},
    {"DAA after 10-01", {0x27}, {.af = 0x0F12}, [](CpuState& s) { s.af = 0x090E; }, 4},
    {"DAA after 99+01 carries", {0x27}, {.af = 0x9A00}, [](CpuState& s) { s.af = 0x0055; }, 4},
    {"CPL", {0x2F}, {.af = 0x5A00}, [](CpuState& s) { s.af = 0xA532; }, 4},
    {"CPL to D7 clears bits 5 and 3", {0x2F}, {.af = 0x28FF}, [](CpuState& s) { s.af = 0xD7D7; }, 4},
    {"SCF", {0x37}, {.af = 0x00FE}, [](CpuState& s) { s.af = 0x00ED; }, 4},
    {"SCF copies bits 5 and 3 of A", {0x37}, {.af = 0x2800}, [](CpuState& s) { s.af = 0x2829; }, 4},
    {"CCF with A = 08", {0x3F}, {.af = 0x0801}, [](CpuState& s) { s.af = 0x0818; }, 4},
    {"CCF with carry", {0x3F}, {.af = 0x0001}, [](CpuState& s) { s.af = 0x0010; }, 4},
    {"CCF without carry", {0x3F}, {.af = 0x0000}, [](CpuState& s) { s.af = 0x0001; }, 4},
    {"CCF all set", {0x3F}, {.af = 0x00FF}, [](CpuState& s) { s.af = 0x00FC; }, 4},
    {"RLCA 80 with F=FF", {0x07}, {.af = 0x80FF}, [](CpuState& s) { s.af = 0x01C5; }, 4},
    {"RRA to 28", {0x1F}, {.af = 0x5000}, [](CpuState& s) { s.af = 0x2828; }, 4},
    {"RRCA 01", {0x0F}, {.af = 0x0100}, [](CpuState& s) { s.af = 0x8001; }, 4},
    {"RLA takes the carry in", {0x17}, {.af = 0x4001}, [](CpuState& s) { s.af = 0x8100; }, 4},
    {"RRA carry out", {0x1F}, {.af = 0x01C4}, [](CpuState& s) { s.af = 0x00C5; }, 4},
    // POP AF loads all eight bits of F and computes none: SCF then keeps bits 5 and 3 (A OR F),
    // RLCA replaces them with A's.
    {"POP AF, then SCF keeps bits 5 and 3", {0xF1, 0x37}, {.sp = 0x9000},
     [](CpuState& s) { s.af = 0x0029; s.sp = 0x9002; }, 14, {{0x9000, 0x28}}, {}, 2},
    {"POP AF loads bits 5 and 3", {0xF1}, {.sp = 0x9000},
     [](CpuState& s) { s.af = 0x8028; s.sp = 0x9002; }, 10, {{0x9000, 0x28}, {0x9001, 0x80}}},
    {"POP AF then RLCA", {0xF1, 0x07}, {.sp = 0x9000},
     [](CpuState& s) { s.af = 0x0101; s.sp = 0x9002; }, 14, {{0x9000, 0x28}, {0x9001, 0x80}}, {}, 2},
    {"POP AF then ADD A,0 clears them", {0xF1, 0xC6, 0x00}, {.sp = 0x9000},
     [](CpuState& s) { s.af = 0x0040; s.sp = 0x9002; }, 17, {{0x9000, 0x28}}, {}, 2},
};

// SCF and CCF take bits 5 and 3 from A alone right after an instruction that computed flags, and
// from A OR F after one that computed none. CP 28 with A = 0 leaves F = BB: bits 5 and 3 set
// (from the operand) while A has neither.
const std::vector<InstructionCase> SCF_CCF_CASES = {
    {"CP 28, SCF: from A", {0xFE, 0x28, 0x37}, {}, [](CpuState& s) { s.af = 0x0081; }, 11, {}, {}, 2},
    {"CP 28, NOP, SCF: from A or F", {0xFE, 0x28, 0x00, 0x37}, {}, [](CpuState& s) { s.af = 0x00A9; }, 15, {}, {}, 3},
    {"CP 28, CCF: from A", {0xFE, 0x28, 0x3F}, {}, [](CpuState& s) { s.af = 0x0090; }, 11, {}, {}, 2},
    {"CP 28, LD B,A, CCF: from A or F", {0xFE, 0x28, 0x47, 0x3F}, {}, [](CpuState& s) { s.af = 0x00B8; }, 15, {}, {}, 3},
    {"CP 28, JR +0, SCF: a jump computes no flags", {0xFE, 0x28, 0x18, 0x00, 0x37}, {},
     [](CpuState& s) { s.af = 0x00A9; }, 23, {}, {}, 3},
    {"CP 28, DD SCF: the prefix computes no flags", {0xFE, 0x28, 0xDD, 0x37}, {},
     [](CpuState& s) { s.af = 0x00A9; s.pc = CODE_START + 4; }, 15, {}, {}, 2},
    {"CP 28, EX AF,AF', EX AF,AF', SCF: the exchange computes no flags", {0xFE, 0x28, 0x08, 0x08, 0x37}, {},
     [](CpuState& s) { s.af = 0x00A9; }, 19, {}, {}, 4},
    {"ADD A,B, SCF: bits from A, not the old F", {0x80, 0x37}, {.af = 0x0028, .bc = 0x0100},
     [](CpuState& s) { s.af = 0x0101; }, 8, {}, {}, 2},
    {"POP AF, SCF, SCF: the second follows the first's flags", {0xF1, 0x37, 0x37}, {.sp = 0x9000},
     [](CpuState& s) { s.af = 0x0001; s.sp = 0x9002; }, 18, {{0x9000, 0x28}}, {}, 3},
    {"XOR A, CCF, CCF: A = 0 clears bits 5 and 3 either way", {0xAF, 0x3F, 0x3F}, {.af = 0xFF28},
     [](CpuState& s) { s.af = 0x0054; }, 12, {}, {}, 3},
};

// Writes below 0x4000 are expected to be dropped. "INC (HL) in ROM" leaves 0x1000 at 7F, and PUSH
// AF at SP=4001 leaves 3FFF at 00. LD (FFFF),HL therefore expects CD at FFFF and still 00 at 0000,
// where H would have gone after the address wrapped. nothing_else marks a case whose expected
// state needs no register edits from the lambda.
const std::vector<InstructionCase> LOAD_CASES = {
    {"LD B,B changes nothing", {0x40}, {.af = 0x12FF, .bc = 0x3456}, nothing_else, 4},
    {"LD C,B", {0x48}, {.bc = 0x1234}, [](CpuState& s) { s.bc = 0x1212; }, 4},
    {"LD E,H", {0x5C}, {.de = 0x0000, .hl = 0xAB00}, [](CpuState& s) { s.de = 0x00AB; }, 4},
    {"LD L,A", {0x6F}, {.af = 0x7700, .hl = 0x1200}, [](CpuState& s) { s.hl = 0x1277; }, 4},
    {"LD A,D", {0x7A}, {.af = 0x00FF, .de = 0x5500}, [](CpuState& s) { s.af = 0x55FF; }, 4},
    {"LD H,L", {0x65}, {.hl = 0x00C3}, [](CpuState& s) { s.hl = 0xC3C3; }, 4},
    {"LD D,(HL)", {0x56}, {.hl = 0x9000}, [](CpuState& s) { s.de = 0x9900; }, 7, {{0x9000, 0x99}}},
    {"LD (HL),C", {0x71}, {.bc = 0x0042, .hl = 0x9000}, nothing_else, 7, {}, {{0x9000, 0x42}}},
    {"LD (HL),n", {0x36, 0x5A}, {.hl = 0x9000}, nothing_else, 10, {}, {{0x9000, 0x5A}}},
    {"LD r,n into each register", {0x06, 0x01, 0x0E, 0x02, 0x16, 0x03, 0x1E, 0x04, 0x26, 0x05, 0x2E, 0x06, 0x3E, 0x07},
     {}, [](CpuState& s) { s.bc = 0x0102; s.de = 0x0304; s.hl = 0x0506; s.af = 0x0700; }, 49, {}, {}, 7},
    {"LD rr,nn", {0x01, 0x34, 0x12, 0x31, 0x78, 0x56}, {}, [](CpuState& s) { s.bc = 0x1234; s.sp = 0x5678; }, 20,
     {}, {}, 2},
    {"LD (BC),A and LD A,(DE)", {0x02, 0x1A}, {.af = 0x4400, .bc = 0x9000, .de = 0x9001},
     [](CpuState& s) { s.af = 0x6600; }, 14, {{0x9001, 0x66}}, {{0x9000, 0x44}}, 2},
    {"LD (nn),A and LD A,(nn)", {0x32, 0x00, 0x90, 0x3A, 0x01, 0x90}, {.af = 0x4400},
     [](CpuState& s) { s.af = 0x6600; }, 26, {{0x9001, 0x66}}, {{0x9000, 0x44}}, 2},
    {"LD (FFFF),HL drops H at 0000", {0x22, 0xFF, 0xFF}, {.hl = 0xABCD}, nothing_else, 16, {},
     {{0xFFFF, 0xCD}, {0x0000, 0x00}}},
    {"LD HL,(nn)", {0x2A, 0x00, 0x90}, {}, [](CpuState& s) { s.hl = 0x1234; }, 16, {{0x9000, 0x34}, {0x9001, 0x12}}},
    {"LD SP,HL", {0xF9}, {.hl = 0x1234}, [](CpuState& s) { s.sp = 0x1234; }, 6},

    // Exchanges.
    {"EX AF,AF'", {0x08}, {.af = 0x1234, .af_alt = 0x5678}, [](CpuState& s) { s.af = 0x5678; s.af_alt = 0x1234; }, 4},
    {"EX DE,HL", {0xEB}, {.de = 0x1111, .hl = 0x2222}, [](CpuState& s) { s.de = 0x2222; s.hl = 0x1111; }, 4},
    {"EXX", {0xD9}, {.af = 0x0101, .bc = 1, .de = 2, .hl = 3, .bc_alt = 4, .de_alt = 5, .hl_alt = 6},
     [](CpuState& s) { s.bc = 4; s.de = 5; s.hl = 6; s.bc_alt = 1; s.de_alt = 2; s.hl_alt = 3; }, 4},
    {"EX (SP),HL", {0xE3}, {.hl = 0x1234, .sp = 0x9000}, [](CpuState& s) { s.hl = 0xBBAA; }, 19,
     {{0x9000, 0xAA}, {0x9001, 0xBB}}, {{0x9000, 0x34}, {0x9001, 0x12}}},

    // The stack wraps at 16 bits, and pushes into the ROM are dropped while SP moves.
    {"PUSH BC at SP=0000", {0xC5}, {.bc = 0x1234, .sp = 0x0000}, [](CpuState& s) { s.sp = 0xFFFE; }, 11, {},
     {{0xFFFF, 0x12}, {0xFFFE, 0x34}}},
    {"PUSH AF at SP=4001", {0xF5}, {.af = 0x5678, .sp = 0x4001}, [](CpuState& s) { s.sp = 0x3FFF; }, 11, {},
     {{0x4000, 0x56}, {0x3FFF, 0x00}}},
    {"POP DE at SP=FFFF", {0xD1}, {.sp = 0xFFFF}, [](CpuState& s) { s.de = 0x12EF; s.sp = 0x0001; }, 10,
     {{0xFFFF, 0xEF}, {0x0000, 0x12}}},
    {"PUSH HL then POP BC", {0xE5, 0xC1}, {.hl = 0xBEEF, .sp = 0x9000}, [](CpuState& s) { s.bc = 0xBEEF; }, 21,
     {}, {}, 2},
};

// Relative targets count from the byte after the offset, and the code starts at 0x8000. JR FE from
// 8000 gives 8002-2 = 8000, and JR 80 gives 8002-128 = 7F82. Costs differ with the condition: JR
// is 12 taken and 7 not, CALL 17 and 10, RET cc 11 and 5, while JP cc costs 10 either way. CALL
// and RST push the address after themselves, low byte at the lower address. "RET PO taken" pops
// 0000 from memory that was left unset.
const std::vector<InstructionCase> JUMP_CASES = {
    {"JR -2 jumps to itself", {0x18, 0xFE}, {}, [](CpuState& s) { s.pc = 0x8000; }, 12},
    {"JR +16", {0x18, 0x10}, {}, [](CpuState& s) { s.pc = 0x8012; }, 12},
    {"JR NZ not taken", {0x20, 0x10}, {.af = FLAG_Z}, nothing_else, 7},
    {"JR NZ taken", {0x20, 0x10}, {.af = 0}, [](CpuState& s) { s.pc = 0x8012; }, 12},
    {"JR Z taken backwards", {0x28, 0x80}, {.af = FLAG_Z}, [](CpuState& s) { s.pc = 0x7F82; }, 12},
    {"JR NC not taken", {0x30, 0x10}, {.af = FLAG_C}, nothing_else, 7},
    {"JR C taken", {0x38, 0x10}, {.af = FLAG_C}, [](CpuState& s) { s.pc = 0x8012; }, 12},
    {"DJNZ B=1 falls through", {0x10, 0xFE}, {.bc = 0x0100}, [](CpuState& s) { s.bc = 0x0000; }, 8},
    {"DJNZ B=0 loops", {0x10, 0xFE}, {.bc = 0x00FF}, [](CpuState& s) { s.bc = 0xFFFF; s.pc = 0x8000; }, 13},
    {"JP nn", {0xC3, 0x34, 0x12}, {}, [](CpuState& s) { s.pc = 0x1234; }, 10},
    {"JP PE taken", {0xEA, 0x34, 0x12}, {.af = FLAG_PV}, [](CpuState& s) { s.pc = 0x1234; }, 10},
    {"JP PO not taken", {0xE2, 0x34, 0x12}, {.af = FLAG_PV}, nothing_else, 10},
    {"JP M not taken", {0xFA, 0x34, 0x12}, {.af = FLAG_Z | FLAG_C | FLAG_PV}, nothing_else, 10},
    {"JP P taken", {0xF2, 0x34, 0x12}, {.af = 0x7F}, [](CpuState& s) { s.pc = 0x1234; }, 10},
    {"JP NC taken", {0xD2, 0x34, 0x12}, {.af = 0xFE}, [](CpuState& s) { s.pc = 0x1234; }, 10},
    {"JP (HL)", {0xE9}, {.hl = 0x4321}, [](CpuState& s) { s.pc = 0x4321; }, 4},
    {"CALL nn", {0xCD, 0x34, 0x12}, {.sp = 0x9000}, [](CpuState& s) { s.pc = 0x1234; s.sp = 0x8FFE; }, 17, {},
     {{0x8FFE, 0x03}, {0x8FFF, 0x80}}},
    {"CALL NZ not taken", {0xC4, 0x34, 0x12}, {.af = FLAG_Z, .sp = 0x9000}, nothing_else, 10},
    {"CALL NZ taken", {0xC4, 0x34, 0x12}, {.sp = 0x9000}, [](CpuState& s) { s.pc = 0x1234; s.sp = 0x8FFE; }, 17, {},
     {{0x8FFE, 0x03}, {0x8FFF, 0x80}}},
    {"CALL M taken", {0xFC, 0x34, 0x12}, {.af = FLAG_S, .sp = 0x9000},
     [](CpuState& s) { s.pc = 0x1234; s.sp = 0x8FFE; }, 17},
    {"RET", {0xC9}, {.sp = 0x9000}, [](CpuState& s) { s.pc = 0x1234; s.sp = 0x9002; }, 10,
     {{0x9000, 0x34}, {0x9001, 0x12}}},
    {"RET C not taken", {0xD8}, {.sp = 0x9000}, nothing_else, 5},
    {"RET C taken", {0xD8}, {.af = FLAG_C, .sp = 0x9000}, [](CpuState& s) { s.pc = 0x1234; s.sp = 0x9002; }, 11,
     {{0x9000, 0x34}, {0x9001, 0x12}}},
    {"RET PO taken", {0xE0}, {.sp = 0x9000}, [](CpuState& s) { s.pc = 0x0000; s.sp = 0x9002; }, 11},
    {"RST 38", {0xFF}, {.sp = 0x9000}, [](CpuState& s) { s.pc = 0x0038; s.sp = 0x8FFE; }, 11, {},
     {{0x8FFE, 0x01}, {0x8FFF, 0x80}}},
    {"RST 10", {0xD7}, {.sp = 0x9000}, [](CpuState& s) { s.pc = 0x0010; s.sp = 0x8FFE; }, 11},
};

}  // namespace

// Every table row runs in turn through run_instruction_case, and the same pattern repeats for the
// other tables.
TEST(Unprefixed, ArithmeticAndFlags) {
  for (const auto& c : ARITHMETIC_CASES) run_instruction_case(c);
}

// These cases differ only in what ran between CP 28 and SCF or CCF, so the expected F shows
// whether the latch saw computed flags.
TEST(Unprefixed, ScfAndCcfShowTheFlagLatch) {
  for (const auto& c : SCF_CCF_CASES) run_instruction_case(c);
}

// Accepting an interrupt computes no flags either: an SCF first thing in the handler takes bits
// 5 and 3 from A OR F although the instruction before the interrupt computed F.
TEST(Unprefixed, ScfAfterAnInterruptAcceptance) {
  // 0-28 borrows, so F = S 80, bits 5 and 3 from the operand 28, H 10, N 02 and C 01, which sums
  // to BB.
  load_code({0xFE, 0x28});  // CP 28 with A = 0: F = BB
  // Places SCF at 0x0038, where the mode 1 acceptance is expected to send pc.
  machine.memory[0x0038] = 0x37;
  // Sets both interrupt flip-flops so the interrupt is accepted, with the low bits giving mode 1.
  cpu.iff = IFF1_BIT | IFF2_BIT | 0x02;  // mode 1
  // With a budget of 1 T-state the 7-T-state CP still runs whole, and cpu_execute returns what is
  // left of the budget, here -6.
  EXPECT_EQ(cpu_execute(machine, 1), 1 - 7);
  // Accepts the interrupt between instructions, after CP has computed F and before any other
  // instruction runs.
  cpu_interrupt(machine, 0xFF);
  EXPECT_EQ(cpu.pc, 0x0038);
  // SCF costs 4 T-states, so the budget of 1 comes back as -3.
  EXPECT_EQ(cpu_execute(machine, 1), 1 - 4);
  // From A OR F, bits 5 and 3 come from BB, giving 28. SCF keeps S, sets C and clears H and N, so
  // F = 80+28+01 = A9. Taking them from A alone would have given 81, as the "CP 28, SCF" case
  // shows.
  EXPECT_EQ(cpu.af, 0x00A9);
}

// Loads, exchanges and stack operations, including the ROM and 16-bit wrap edges, all run through
// the shared case runner.
TEST(Unprefixed, LoadsExchangesAndStack) {
  for (const auto& c : LOAD_CASES) run_instruction_case(c);
}

// Each jump case checks the final pc and the T-state cost for both taken and untaken conditions.
TEST(Unprefixed, JumpsCallsReturnsAndTheirCosts) {
  for (const auto& c : JUMP_CASES) run_instruction_case(c);
}

// With B = 0 the first decrement gives FF, so the loop runs 256 times. That is 255 taken jumps at
// 13 plus the final fall-through at 8, which is 3323 T-states.
TEST(Unprefixed, DjnzEnteredWithZeroRuns256Times) {
  load_code({0x10, 0xFE});  // DJNZ to itself
  cpu.bc = 0x0000;
  // The budget matches the loop's cost exactly, so nothing is left over and the return value is 0.
  EXPECT_EQ(cpu_execute(machine, 255 * 13 + 8), 0);
  // The last DJNZ falls through to the byte after its offset.
  EXPECT_EQ(cpu.pc, CODE_START + 2);
  // 256 decrements bring B back to 0, and C is never touched.
  EXPECT_EQ(cpu.bc, 0x0000);
}

// IN A,(n) puts A on the high address lines, so with A = 7F the port read is 7FFE. Only half-rows
// whose high address bit is low are selected, so row 7 is read and row 0 is not, because bit 0 of
// 7F is set.
TEST(Unprefixed, InAndOutPutAOnTheHighAddressLines) {
  load_code({0xDB, 0xFE, 0xD3, 0xFE});  // IN A,(FE); OUT (FE),A
  // Bit 0 low marks the key as pressed, since the matrix rows are active low.
  machine.key_matrix[7] = 0xFE;         // SPACE, on half-row 0x7F
  // This row would clear bit 1 of the result if row 0 were wrongly selected.
  machine.key_matrix[0] = 0xFD;         // a key on another half-row must not show
  cpu.af = 0x7F5A;
  // IN A,(n) and OUT (n),A cost 11 T-states each.
  EXPECT_EQ(cpu_execute(machine, 1), 1 - 11);
  // SPACE down, and bit 6 low: no tape plays and the EAR output has not been set.
  EXPECT_EQ(cpu.af, 0xBE5A) << "port 0x7FFE read, flags untouched";

  // OUT puts A on the high lines too, so the port is 07FE. Its low address bit is clear, which
  // makes it the even port that sets the border.
  cpu.af = 0x0700;
  // Clears the border first so the check below can only pass through the OUT.
  machine.border_colour = 0;
  // The second instruction starts where the IN left pc.
  EXPECT_EQ(cpu_execute(machine, 1), 1 - 11);
  // The border takes the value written by OUT, 07 here.
  EXPECT_EQ(machine.border_colour, 7) << "OUT wrote 0x07 to an even port";
  // Both two-byte instructions have run.
  EXPECT_EQ(cpu.pc, CODE_START + 4);
}

// Opcode 76 sits where LD (HL),(HL) would fall in the register-load grid. The unchanged byte at HL
// shows that HALT performs no load or store.
TEST(Unprefixed, HaltIsNotALoad) {
  load_code({0x76});
  cpu.hl = 0x9000;
  machine.memory[0x9000] = 0x33;
  // A halted CPU uses up the whole budget, so 12 T-states come back as 0 remaining.
  EXPECT_EQ(cpu_execute(machine, 12), 0);
  // pc stays on the HALT itself.
  EXPECT_EQ(cpu.pc, CODE_START);
  // The halt state is kept as a bit in iff.
  EXPECT_TRUE(cpu.iff & HALTED);
  EXPECT_EQ(machine.memory[0x9000], 0x33);
}

// main_execute receives an opcode that has already been fetched, so load_code holds only the
// operand bytes. cpu.t keeps counting across both calls without being reset.
TEST(Unprefixed, MainExecuteRunsTheCyclesAfterTheFetch) {
  // The index pages hand their plain opcodes over once they have fetched them.
  load_code({0x34, 0x12, 0x05});
  // The opcode is passed in directly and only 34 and 12 are read from memory, which gives HL =
  // 1234 at 6 T-states.
  main_execute(machine, 0x21);  // LD HL,nn: two operand reads of 3
  EXPECT_EQ(cpu.hl, 0x1234);
  EXPECT_EQ(cpu.t, 6);
  // The next byte, 05, is the offset. After 3 T-states for its read and 5 internal ones, t reaches
  // 14.
  main_execute(machine, 0x20);  // JR NZ,d taken: the read of d, then 5 internal T-states
  EXPECT_EQ(cpu.t, 6 + 3 + 5);
}
