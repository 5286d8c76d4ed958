// The ED page: port I/O through C, 16-bit arithmetic, absolute loads, NEG, interrupt returns and
// modes, I and R, RRD/RLD, the block instructions and the bytes the page leaves undefined.
#include <cstring>
#include <vector>

#include "cpu/code_runner.h"
#include "machine/ports.h"

namespace {

uint8_t f_reg() { return lo(cpu.af); }
uint8_t& mem(uint16_t address) { return machine.memory[address]; }

// ---------------------------------------------------------------------------------------------
// Instructions that run once: register, memory and flag results, T-states, pc after.

const CodeCase single_cases[] = {
    // Port input sets S, Z, parity and bits 5 and 3 from the byte and keeps the carry.
    {"IN A,(C) of 0x28", {0xED, 0x78},
     [] { cpu.bc = 0xFEFE; machine.key_matrix[0] = 0x28; cpu.af = 0x0001; },
     [] { EXPECT_EQ(cpu.af, 0x282D); }, 12, 0x8002},
    {"IN E,(C) reads the port B and C name", {0xED, 0x58},
     [] { cpu.bc = 0x7FFE; machine.key_matrix[7] = 0xBE; machine.key_matrix[0] = 0x00; },
     [] { EXPECT_EQ(lo(cpu.de), 0xBE); EXPECT_EQ(f_reg(), 0xAC); }, 12, 0x8002},
    {"IN (C) sets only the flags", {0xED, 0x70},
     [] { cpu.bc = 0xFEFE; machine.key_matrix[0] = 0x80; cpu.af = 0x1200; cpu.hl = 0x9000; cpu.de = 0x3456; },
     [] {
       EXPECT_EQ(cpu.af, 0x1280);
       EXPECT_EQ(cpu.bc, 0xFEFE);
       EXPECT_EQ(cpu.de, 0x3456);
       EXPECT_EQ(cpu.hl, 0x9000);
       EXPECT_EQ(mem(0x9000), 0x00);
     }, 12, 0x8002},
    {"OUT (C),D to the ULA", {0xED, 0x51},
     [] { cpu.bc = 0x00FE; cpu.de = 0x1500; cpu.af = 0x00FF; },
     [] {
       EXPECT_EQ(machine.border_colour, 5);
       EXPECT_EQ(machine.ear_out, 1);
       EXPECT_EQ(f_reg(), 0xFF);
     }, 12, 0x8002},
    {"OUT (C),A uses all 16 bits of bc", {0xED, 0x79},
     [] { cpu.bc = 0xFFFD; cpu.af = 0x0700; },
     [] { EXPECT_EQ(machine.ay.ay_selected, 7); }, 12, 0x8002},

    // 16-bit arithmetic with carry; bits 5 and 3 from the high byte of the result.
    {"SBC HL,HL with carry", {0xED, 0x62},
     [] { cpu.hl = 0x1234; cpu.af = 0x0001; },
     [] { EXPECT_EQ(cpu.hl, 0xFFFF); EXPECT_EQ(f_reg(), 0xBB); }, 15, 0x8002},
    {"SBC HL,HL without carry", {0xED, 0x62},
     [] { cpu.hl = 0x1234; cpu.af = 0x00FE; },
     [] { EXPECT_EQ(cpu.hl, 0x0000); EXPECT_EQ(f_reg(), 0x42); }, 15, 0x8002},
    {"SBC HL,SP overflows", {0xED, 0x72},
     [] { cpu.hl = 0x8000; cpu.sp = 0x0001; },
     [] { EXPECT_EQ(cpu.hl, 0x7FFF); EXPECT_EQ(f_reg(), 0x3E); }, 15, 0x8002},
    {"ADC HL,BC: 5 and 3 from the high byte only", {0xED, 0x4A},
     [] { cpu.hl = 0x07F0; cpu.bc = 0x0100; cpu.af = 0x00FF; },  // 0x08F0 + carry
     [] { EXPECT_EQ(cpu.hl, 0x08F1); EXPECT_EQ(f_reg(), 0x08); }, 15, 0x8002},
    {"ADC HL,DE overflows with the carry", {0xED, 0x5A},
     [] { cpu.hl = 0x7FFF; cpu.de = 0x0000; cpu.af = 0x0001; },
     [] { EXPECT_EQ(cpu.hl, 0x8000); EXPECT_EQ(f_reg(), 0x94); }, 15, 0x8002},
    {"ADC HL,BC carries out to zero", {0xED, 0x4A},
     [] { cpu.hl = 0xFFFF; cpu.bc = 0x0001; },
     [] { EXPECT_EQ(cpu.hl, 0x0000); EXPECT_EQ(f_reg(), 0x51); }, 15, 0x8002},

    // Absolute 16-bit loads, low byte first, the address wrapping.
    {"LD (0xFFFF),BC drops B on the ROM", {0xED, 0x43, 0xFF, 0xFF},
     [] { cpu.bc = 0x1234; },
     [] { EXPECT_EQ(mem(0xFFFF), 0x34); EXPECT_EQ(mem(0x0000), 0x00); }, 20, 0x8004},
    {"LD (nn),SP", {0xED, 0x73, 0x00, 0x90},
     [] { cpu.sp = 0xBEEF; },
     [] { EXPECT_EQ(mem(0x9000), 0xEF); EXPECT_EQ(mem(0x9001), 0xBE); }, 20, 0x8004},
    {"LD DE,(nn)", {0xED, 0x5B, 0x00, 0x90},
     [] { mem(0x9000) = 0x78; mem(0x9001) = 0x56; cpu.af = 0x00FF; },
     [] { EXPECT_EQ(cpu.de, 0x5678); EXPECT_EQ(f_reg(), 0xFF); }, 20, 0x8004},
    {"LD SP,(0xFFFF) takes its high byte from 0x0000", {0xED, 0x7B, 0xFF, 0xFF},
     [] { mem(0xFFFF) = 0xCD; mem(0x0000) = 0xAB; },
     [] { EXPECT_EQ(cpu.sp, 0xABCD); }, 20, 0x8004},

    // NEG is 0 - A.
    {"NEG of 0x80", {0xED, 0x44}, [] { cpu.af = 0x8000; },
     [] { EXPECT_EQ(cpu.af, 0x8087); }, 8, 0x8002},
    {"NEG of 0", {0xED, 0x44}, [] { cpu.af = 0x00FF; },
     [] { EXPECT_EQ(cpu.af, 0x0042); }, 8, 0x8002},
    {"NEG of 1", {0xED, 0x44}, [] { cpu.af = 0x0100; },
     [] { EXPECT_EQ(cpu.af, 0xFFBB); }, 8, 0x8002},
    {"NEG of 0xD8 gives 0x28", {0xED, 0x44}, [] { cpu.af = 0xD800; },
     [] { EXPECT_EQ(cpu.af, 0x283B); }, 8, 0x8002},

    // Interrupt returns and modes.
    {"RETI copies IFF2 into IFF1 and returns", {0xED, 0x4D},
     [] { cpu.iff = IFF2_BIT | 0x04; mem(0xF000) = 0x34; mem(0xF001) = 0x12; },
     [] {
       EXPECT_EQ(cpu.iff, IFF1_BIT | IFF2_BIT | 0x04);
       EXPECT_EQ(cpu.sp, 0xF002);
     }, 14, 0x1234},
    {"RETN with IFF2 clear clears IFF1", {0xED, 0x45},
     [] { cpu.iff = IFF1_BIT; mem(0xF000) = 0x00; mem(0xF001) = 0x90; },
     [] { EXPECT_EQ(cpu.iff, 0); }, 14, 0x9000},
    {"IM 2 then IM 1", {0xED, 0x5E, 0xED, 0x56},
     [] { cpu.iff = IFF1_BIT | IFF2_BIT; },
     [] { EXPECT_EQ(cpu.iff, IFF1_BIT | IFF2_BIT | 0x02); }, 16, 0x8004},
    {"IM 0", {0xED, 0x46}, [] { cpu.iff = IFF1_BIT | 0x04; },
     [] { EXPECT_EQ(cpu.iff, IFF1_BIT); }, 8, 0x8002},

    // I and R.
    {"LD I,A", {0xED, 0x47}, [] { cpu.af = 0x9C00; },
     [] { EXPECT_EQ(cpu.i, 0x9C); EXPECT_EQ(cpu.af, 0x9C00); }, 9, 0x8002},
    {"LD R,A loads all eight bits", {0xED, 0x4F}, [] { cpu.af = 0x9C00; cpu.r = 0x10; },
     [] { EXPECT_EQ(cpu.r, 0x9C); EXPECT_EQ(cpu.af, 0x9C00); }, 9, 0x8002},
    {"LD A,I shows IFF2 in P/V", {0xED, 0x57},
     [] { cpu.i = 0x80; cpu.iff = IFF2_BIT; cpu.af = 0x0001; },
     [] { EXPECT_EQ(cpu.af, 0x8085); }, 9, 0x8002},
    {"LD A,I of 0 with IFF2 clear", {0xED, 0x57},
     [] { cpu.i = 0x00; cpu.af = 0x55FF; },
     [] { EXPECT_EQ(cpu.af, 0x0041); }, 9, 0x8002},
    {"LD A,I shows bits 5 and 3 of I", {0xED, 0x57}, [] { cpu.i = 0x28; },
     [] { EXPECT_EQ(cpu.af, 0x2828); }, 9, 0x8002},

    // Nibble rotates through (HL).
    {"RRD", {0xED, 0x67},
     [] { cpu.hl = 0x9000; mem(0x9000) = 0x34; cpu.af = 0x1201; },
     [] { EXPECT_EQ(mem(0x9000), 0x23); EXPECT_EQ(cpu.af, 0x1405); }, 18, 0x8002},
    {"RLD", {0xED, 0x6F},
     [] { cpu.hl = 0x9000; mem(0x9000) = 0x34; cpu.af = 0x1201; },
     [] { EXPECT_EQ(mem(0x9000), 0x42); EXPECT_EQ(cpu.af, 0x1301); }, 18, 0x8002},
    {"RRD to an A with bits 5 and 3", {0xED, 0x67},
     [] { cpu.hl = 0x9000; mem(0x9000) = 0x38; cpu.af = 0x2F00; },
     [] { EXPECT_EQ(mem(0x9000), 0xF3); EXPECT_EQ(cpu.af, 0x282C); }, 18, 0x8002},
    {"RLD on the ROM changes A but not memory", {0xED, 0x6F},
     [] { cpu.hl = 0x0100; mem(0x0100) = 0x34; cpu.af = 0x1200; },
     [] { EXPECT_EQ(mem(0x0100), 0x34); EXPECT_EQ(cpu.af, 0x1300); }, 18, 0x8002},

    // ED after ED is one of the page's empty second bytes: 8 T-states of nothing, and the byte
    // after it starts a new instruction.
    {"ED ED, then 44 is LD B,H", {0xED, 0xED, 0x44}, [] { cpu.af = 0x0100; cpu.hl = 0x5500; },
     [] { EXPECT_EQ(cpu.af, 0x0100); EXPECT_EQ(hi(cpu.bc), 0x55); }, 12, 0x8003},
};

TEST(EdPage, SingleInstructions) {
  for (const CodeCase& c : single_cases) run_case(c);
}

// Every second byte the page gives no instruction is two opcode fetches of nothing: 8 T-states,
// R counts two, and nothing else changes.
TEST(EdPage, UndefinedSecondBytesDoNothing) {
  std::vector<uint8_t> undefined;
  auto add = [&](unsigned from, unsigned to) {
    for (unsigned op = from; op <= to; ++op) undefined.push_back(static_cast<uint8_t>(op));
  };
  add(0x00, 0x3F);
  undefined.push_back(0x77);
  undefined.push_back(0x7F);
  add(0x80, 0x9F);
  add(0xA4, 0xA7);
  add(0xAC, 0xAF);
  add(0xB4, 0xB7);
  add(0xBC, 0xFF);
  ASSERT_EQ(undefined.size(), 256u - 62u - 16u);  // all but the 62 at 0x40-0x7F and the 16 block ones

  static uint8_t memory_before[65536];
  for (uint8_t op : undefined) {
    SCOPED_TRACE(testing::Message() << "ED " << std::hex << int(op));
    load_code({0xED, op});
    fill_registers();
    // Values that the documented neighbours would visibly change: NEG's A, RETN's IFF1,
    // OUT (C),0's port, IM's mode, the stack a return would pop.
    cpu.af = 0x0100;
    cpu.bc = 0xFFFD;
    cpu.iff = IFF2_BIT | 0x02;
    cpu.memptr = 0x1234;
    mem(0xC000) = 0x00;
    mem(0xC001) = 0x90;
    machine.ay.ay_selected = 5;
    std::memcpy(memory_before, machine.memory, sizeof memory_before);
    CpuState want = cpu;
    want.pc = 0x8002;

    EXPECT_EQ(cpu_execute(machine, 8), 0);
    expect_same_registers(want, cpu);
    EXPECT_EQ(cpu.r, 0x13);
    EXPECT_EQ(cpu.memptr, 0x1234);
    EXPECT_EQ(std::memcmp(memory_before, machine.memory, sizeof memory_before), 0);
    EXPECT_EQ(machine.ay.ay_selected, 5);
  }
}

// The undocumented copies among 0x40-0x7F do what the instruction they copy does.
TEST(EdPage, UndocumentedCopiesActAsTheirOriginals) {
  for (uint8_t op : {0x44, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C}) {
    SCOPED_TRACE(testing::Message() << "NEG at ED " << std::hex << int(op));
    load_code({0xED, op});
    cpu.af = 0x0100;
    run_expecting(8, 0x8002);
    EXPECT_EQ(cpu.af, 0xFFBB);
  }
  // Every return, RETI among them, copies IFF2 into IFF1; the latch takes the return address.
  for (uint8_t op : {0x45, 0x4D, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D}) {
    for (const uint8_t iff2 : {uint8_t{0}, IFF2_BIT}) {
      SCOPED_TRACE(testing::Message() << "return at ED " << std::hex << int(op) << ", IFF2 " << int{iff2});
      load_code({0xED, op});
      cpu.iff = static_cast<uint8_t>((iff2 ? 0 : IFF1_BIT) | iff2 | 0x04);
      mem(0xF000) = 0x34;
      mem(0xF001) = 0x12;
      run_expecting(14, 0x1234);
      EXPECT_EQ(cpu.iff, (iff2 ? IFF1_BIT | IFF2_BIT : 0) | 0x04);
      EXPECT_EQ(cpu.sp, 0xF002);
      EXPECT_EQ(cpu.memptr, 0x1234);
    }
  }
  struct ModeCase {
    uint8_t op, mode_bits;
  };
  for (const ModeCase c : {ModeCase{0x46, 0x00}, ModeCase{0x4E, 0x00}, ModeCase{0x66, 0x00}, ModeCase{0x6E, 0x00},
                           ModeCase{0x56, 0x02}, ModeCase{0x76, 0x02}, ModeCase{0x5E, 0x04}, ModeCase{0x7E, 0x04}}) {
    for (const uint8_t from : {uint8_t{0x00}, uint8_t{0x02}, uint8_t{0x04}}) {
      SCOPED_TRACE(testing::Message() << "IM at ED " << std::hex << int(c.op) << " from " << int{from});
      load_code({0xED, c.op});
      cpu.iff = static_cast<uint8_t>(IFF1_BIT | IFF2_BIT | from);
      run_expecting(8, 0x8002);
      EXPECT_EQ(cpu.iff, IFF1_BIT | IFF2_BIT | c.mode_bits);
    }
  }
}

// OUT (C),0 puts 0 on the port; it and OUT (C),r and IN (C) leave BC + 1 in the address latch.
TEST(EdPage, PortInstructionsThroughC) {
  load_code({0xED, 0x71});
  port_out(machine, 0x00FE, 0x17);
  cpu.bc = 0x12FE;
  cpu.af = 0x07FF;
  run_expecting(12, 0x8002);
  EXPECT_EQ(machine.border_colour, 0);
  EXPECT_EQ(machine.ear_out, 0);
  EXPECT_EQ(cpu.af, 0x07FF) << "no flags change";
  EXPECT_EQ(cpu.memptr, 0x12FF);

  load_code({0xED, 0x71});
  cpu.bc = 0xFFFD;  // the sound chip's select port
  machine.ay.ay_selected = 9;
  run_expecting(12, 0x8002);
  EXPECT_EQ(machine.ay.ay_selected, 0);
  EXPECT_EQ(cpu.memptr, 0xFFFE);

  for (uint8_t op : {0x41, 0x49, 0x51, 0x59, 0x61, 0x69, 0x79, 0x70, 0x78}) {
    SCOPED_TRACE(testing::Message() << "ED " << std::hex << int(op));
    load_code({0xED, op});
    cpu.bc = 0x00FF;  // an odd port no device answers; C + 1 carries into B
    run_expecting(12, 0x8002);
    EXPECT_EQ(cpu.memptr, 0x0100);
  }
}

// ---------------------------------------------------------------------------------------------
// Block instructions, one step.

const CodeCase block_step_cases[] = {
    // LD kind: S, Z and C kept, H and N cleared, P/V while bytes are left; with n = A + the byte,
    // bit 3 of F is bit 3 of n and bit 5 of F is bit 1 of n.
    {"LDI copies the last byte: P/V clear, 5 and 3 from n = A0", {0xED, 0xA0},
     [] { cpu.hl = 0x9000; mem(0x9000) = 0xA0; cpu.de = 0x9100; cpu.bc = 1; cpu.af = 0x00FF; },
     [] {
       EXPECT_EQ(mem(0x9100), 0xA0);
       EXPECT_EQ(cpu.hl, 0x9001);
       EXPECT_EQ(cpu.de, 0x9101);
       EXPECT_EQ(cpu.bc, 0);
       EXPECT_EQ(f_reg(), 0xC1);
     }, 16, 0x8002},
    {"LDD with bytes left: n = A8 + 5A = 02 sets bit 5 only", {0xED, 0xA8},
     [] { cpu.hl = 0x9000; mem(0x9000) = 0x5A; cpu.de = 0x9100; cpu.bc = 2; cpu.af = 0xA812; },
     [] {
       EXPECT_EQ(mem(0x9100), 0x5A);
       EXPECT_EQ(cpu.hl, 0x8FFF);
       EXPECT_EQ(cpu.de, 0x90FF);
       EXPECT_EQ(cpu.bc, 1);
       EXPECT_EQ(cpu.af, 0xA824);
     }, 16, 0x8002},
    {"LDI with n = 0x08 sets bit 3 only", {0xED, 0xA0},
     [] { cpu.hl = 0x9000; mem(0x9000) = 0x03; cpu.de = 0x9100; cpu.bc = 2; cpu.af = 0x0500; },
     [] { EXPECT_EQ(cpu.af, 0x050C); }, 16, 0x8002},
    // CP kind: S, Z, H from A - (HL); with n = A - (HL) - H, bit 3 of F is bit 3 of n and bit 5
    // of F is bit 1 of n.
    {"CPI with a half borrow: n = 0F - 1 = 0E", {0xED, 0xA1},
     [] { cpu.af = 0x1001; cpu.hl = 0x9000; mem(0x9000) = 0x01; cpu.bc = 5; },
     [] {
       EXPECT_EQ(cpu.af, 0x103F);
       EXPECT_EQ(cpu.hl, 0x9001);
       EXPECT_EQ(cpu.bc, 4);
     }, 16, 0x8002},
    {"CPI of 30 - 08: the difference 28 shows as n = 27", {0xED, 0xA1},
     [] { cpu.af = 0x3000; cpu.hl = 0x9000; mem(0x9000) = 0x08; cpu.bc = 1; },
     [] { EXPECT_EQ(cpu.af, 0x3032); EXPECT_EQ(cpu.bc, 0); }, 16, 0x8002},
    {"CPD to a negative result", {0xED, 0xA9},
     [] { cpu.af = 0x0028; cpu.hl = 0x9000; mem(0x9000) = 0x01; cpu.bc = 2; },
     [] {
       EXPECT_EQ(cpu.af, 0x00BE);
       EXPECT_EQ(cpu.hl, 0x8FFF);
       EXPECT_EQ(cpu.bc, 1);
     }, 16, 0x8002},
    {"CPD without a half borrow: n = 22 - 00", {0xED, 0xA9},
     [] { cpu.af = 0x2200; cpu.hl = 0x9000; cpu.bc = 2; },
     [] { EXPECT_EQ(cpu.af, 0x2226); }, 16, 0x8002},
    // IN and OUT kinds: S, Z, 5 and 3 from the new B; N is bit 7 of the byte; H and C the carry
    // out of k = the byte + (C + 1 or C - 1) for INI and IND, + L after the step for OUTI and
    // OUTD; P/V the parity of (k & 7) XOR B.
    {"INI reads the port of B before the count: FE + FF carries", {0xED, 0xA2},
     // Port 0x02FE takes in half-row 0 but not half-row 1; 0x01FE, with B already counted
     // down, would take in half-row 1 and read 0x00. k = FE + FF = 1FD; 5 XOR 1 = 4 is odd.
     [] {
       cpu.bc = 0x02FE; cpu.hl = 0x9000; cpu.af = 0x00FF; machine.ear_out = 1;
       machine.key_matrix[0] = 0xFE; machine.key_matrix[1] = 0x00;
     },
     [] {
       EXPECT_EQ(mem(0x9000), 0xFE);
       EXPECT_EQ(cpu.bc, 0x01FE);
       EXPECT_EQ(cpu.hl, 0x9001);
       EXPECT_EQ(f_reg(), 0x13);  // H, N, C
     }, 16, 0x8002},
    {"INI shows bits 5 and 3 of the new B; C + 1 wraps to 0", {0xED, 0xA2},
     // An odd port: FF. k = FF + 00 does not carry; 7 XOR 29 = 2E has even parity.
     [] { cpu.bc = 0x2AFF; cpu.hl = 0x9000; cpu.af = 0x00FF; },
     [] { EXPECT_EQ(mem(0x9000), 0xFF); EXPECT_EQ(cpu.bc, 0x29FF); EXPECT_EQ(f_reg(), 0x2E); }, 16, 0x8002},
    {"IND counts B to zero; C - 1", {0xED, 0xAA},
     // k = 3C + FD = 139 carries; bit 7 of 3C clear; 1 XOR 0 is odd.
     [] { cpu.bc = 0x01FE; cpu.hl = 0x9000; machine.key_matrix[1] = 0x3C; },
     [] {
       EXPECT_EQ(mem(0x9000), 0x3C);
       EXPECT_EQ(cpu.bc, 0x00FE);
       EXPECT_EQ(cpu.hl, 0x8FFF);
       EXPECT_EQ(f_reg(), 0x51);  // Z, H, C
     }, 16, 0x8002},
    {"OUTI: H and C from L after the step plus the byte", {0xED, 0xA3},
     // 0xF0 + 0x0F would not carry; 0xF1 + 0x0F does. 0 XOR 1 is odd.
     [] { cpu.bc = 0x02FE; cpu.hl = 0x90F0; mem(0x90F0) = 0x0F; },
     [] {
       EXPECT_EQ(machine.border_colour, 7);
       EXPECT_EQ(cpu.bc, 0x01FE);
       EXPECT_EQ(cpu.hl, 0x90F1);
       EXPECT_EQ(f_reg(), 0x11);  // H, C
     }, 16, 0x8002},
    {"OUTI addresses the port with B already counted down", {0xED, 0xA3},
     // B = 0 becomes 0xFF, so the byte goes to 0xFFFD, the sound chip's select port. S, 5 and 3
     // from the new B; k = 0B + 01 = 0C; 4 XOR FF = FB is odd.
     [] { cpu.bc = 0x00FD; cpu.hl = 0x9000; mem(0x9000) = 0x0B; },
     [] {
       EXPECT_EQ(machine.ay.ay_selected, 0x0B);
       EXPECT_EQ(cpu.bc, 0xFFFD);
       EXPECT_EQ(f_reg(), 0xA8);
     }, 16, 0x8002},
    {"OUTI of a byte with bit 7 set: N, and even parity", {0xED, 0xA3},
     // L after the step is 00: k = 80, no carry; 0 XOR 3 = 3 is even.
     [] { cpu.bc = 0x04FE; cpu.hl = 0x90FF; mem(0x90FF) = 0x80; cpu.af = 0x00FF; },
     [] { EXPECT_EQ(cpu.bc, 0x03FE); EXPECT_EQ(f_reg(), 0x06); }, 16, 0x8002},
    {"OUTD", {0xED, 0xAB},
     // L after the step is 7F: k = 12 + 7F = 91, no carry; 1 XOR 0 is odd.
     [] { cpu.bc = 0x01FE; cpu.hl = 0x9080; mem(0x9080) = 0x12; cpu.af = 0x00FF; },
     [] {
       EXPECT_EQ(machine.border_colour, 2);
       EXPECT_EQ(machine.ear_out, 1);
       EXPECT_EQ(cpu.bc, 0x00FE);
       EXPECT_EQ(cpu.hl, 0x907F);
       EXPECT_EQ(f_reg(), 0x40);  // Z
     }, 16, 0x8002},
};

TEST(EdPage, BlockSteps) {
  for (const CodeCase& c : block_step_cases) run_case(c);
}

// ---------------------------------------------------------------------------------------------
// Repeating block instructions: 21 T-states a step and 16 for the last, flags from the last step.
// Each step that goes round again ends the instruction with pc back on its ED byte; here the
// budget lets the processor fetch it again at once.

const CodeCase block_repeat_cases[] = {
    {"LDIR of three bytes", {0xED, 0xB0},
     [] {
       cpu.hl = 0x9000; cpu.de = 0x9100; cpu.bc = 3; cpu.af = 0x00FF;
       mem(0x9000) = 1; mem(0x9001) = 2; mem(0x9002) = 3;
     },
     [] {
       EXPECT_EQ(mem(0x9100), 1); EXPECT_EQ(mem(0x9101), 2); EXPECT_EQ(mem(0x9102), 3);
       EXPECT_EQ(mem(0x9103), 0);
       EXPECT_EQ(cpu.hl, 0x9003); EXPECT_EQ(cpu.de, 0x9103); EXPECT_EQ(cpu.bc, 0);
       EXPECT_EQ(f_reg(), 0xE1);  // S, Z, C kept; n = 0 + 3 sets bit 5 only
     }, 58, 0x8002},
    {"LDDR copies downwards", {0xED, 0xB8},
     [] {
       cpu.hl = 0x9002; cpu.de = 0x9102; cpu.bc = 3;
       mem(0x9000) = 1; mem(0x9001) = 2; mem(0x9002) = 3;
     },
     [] {
       EXPECT_EQ(mem(0x9100), 1); EXPECT_EQ(mem(0x9101), 2); EXPECT_EQ(mem(0x9102), 3);
       EXPECT_EQ(mem(0x90FF), 0);
       EXPECT_EQ(cpu.hl, 0x8FFF); EXPECT_EQ(cpu.de, 0x90FF); EXPECT_EQ(cpu.bc, 0);
       EXPECT_EQ(f_reg(), 0x00);
     }, 58, 0x8002},
    {"CPIR stops on the matching second byte", {0xED, 0xB1},
     [] { cpu.af = 0x4201; cpu.hl = 0x9000; cpu.bc = 10; mem(0x9000) = 0x41; mem(0x9001) = 0x42; },
     [] {
       EXPECT_EQ(cpu.bc, 8);
       EXPECT_EQ(cpu.hl, 0x9002);
       EXPECT_EQ(cpu.af, 0x4247);  // Z, P/V, N and the old carry
     }, 37, 0x8002},
    {"CPIR runs out without a match", {0xED, 0xB1},
     [] { cpu.af = 0x5500; cpu.hl = 0x9000; cpu.bc = 2; },
     [] {
       EXPECT_EQ(cpu.bc, 0);
       EXPECT_EQ(cpu.hl, 0x9002);
       EXPECT_EQ(cpu.af, 0x5502);  // P/V clear, N set
     }, 37, 0x8002},
    {"CPDR matches at the last byte", {0xED, 0xB9},
     [] { cpu.af = 0x0700; cpu.hl = 0x9001; cpu.bc = 2; mem(0x9000) = 0x07; mem(0x9001) = 0x08; },
     [] {
       EXPECT_EQ(cpu.bc, 0);
       EXPECT_EQ(cpu.hl, 0x8FFF);
       EXPECT_EQ(cpu.af, 0x0742);  // Z and N; P/V clear as bc ran out too
     }, 37, 0x8002},
    {"INIR with B = 1 reads port 0x01FE once", {0xED, 0xB2},
     [] {
       cpu.bc = 0x01FE; cpu.hl = 0x9000; cpu.af = 0x00FF; machine.ear_out = 1;
       machine.key_matrix[0] = 0x00; machine.key_matrix[1] = 0xE7;
     },
     [] {
       EXPECT_EQ(mem(0x9000), 0xE7);
       EXPECT_EQ(cpu.bc, 0x00FE);
       EXPECT_EQ(cpu.hl, 0x9001);
       EXPECT_EQ(f_reg(), 0x57);  // k = E7 + FF carries; 6 XOR 0 is even
     }, 16, 0x8002},
    {"INIR with B = 0 runs 256 steps", {0xED, 0xB2},
     [] { cpu.bc = 0x00FF; cpu.hl = 0x9000; },  // an odd port no device answers: 0xFF
     [] {
       EXPECT_EQ(mem(0x9000), 0xFF); EXPECT_EQ(mem(0x90FF), 0xFF); EXPECT_EQ(mem(0x9100), 0x00);
       EXPECT_EQ(cpu.bc, 0x00FF);
       EXPECT_EQ(cpu.hl, 0x9100);
       EXPECT_EQ(f_reg(), 0x42);
     }, 255 * 21 + 16, 0x8002},
    {"INDR goes downwards", {0xED, 0xBA},
     [] { cpu.bc = 0x02FF; cpu.hl = 0x9001; },
     [] {
       EXPECT_EQ(mem(0x9000), 0xFF); EXPECT_EQ(mem(0x9001), 0xFF); EXPECT_EQ(mem(0x9002), 0x00);
       EXPECT_EQ(cpu.hl, 0x8FFF);
       EXPECT_EQ(cpu.bc, 0x00FF);
     }, 37, 0x8002},
    {"OTIR sends two bytes, the last one's flags", {0xED, 0xB3},
     [] { cpu.bc = 0x02FE; cpu.hl = 0x90FE; mem(0x90FE) = 0x03; mem(0x90FF) = 0x15; },
     [] {
       EXPECT_EQ(machine.border_colour, 5);
       EXPECT_EQ(machine.ear_out, 1);
       EXPECT_EQ(cpu.bc, 0x00FE);
       EXPECT_EQ(cpu.hl, 0x9100);
       EXPECT_EQ(f_reg(), 0x44);  // L = 0x00 after the last step: k = 15, no H or C; 5 XOR 0 is even
     }, 37, 0x8002},
    {"OTDR with a carry on the last step", {0xED, 0xBB},
     [] { cpu.bc = 0x02FE; cpu.hl = 0x9081; mem(0x9081) = 0x01; mem(0x9080) = 0x90; },
     [] {
       EXPECT_EQ(machine.border_colour, 0);  // the second byte, 0x90, went out last
       EXPECT_EQ(machine.ear_out, 1);
       EXPECT_EQ(cpu.hl, 0x907F);
       EXPECT_EQ(f_reg(), 0x53);  // 0x7F + 0x90 > 255: Z, H, N, C
     }, 37, 0x8002},
};

TEST(EdPage, RepeatingBlockInstructions) {
  for (const CodeCase& c : block_repeat_cases) run_case(c);
}

// When the budget runs out a repeating instruction stops between steps with pc on its ED byte;
// picking it up again costs nothing extra, so the total is the same as in one go.
TEST(EdPage, LdirSuspendsAndResumes) {
  load_code({0xED, 0xB0});
  cpu.hl = 0x9000;
  cpu.de = 0xA000;
  cpu.bc = 100;
  cpu.af = 0x00FF;
  for (int k = 0; k < 100; ++k) mem(static_cast<uint16_t>(0x9000 + k)) = static_cast<uint8_t>(k + 1);

  EXPECT_EQ(cpu_execute(machine, 50), -13);  // 50, 29, 8, then -13
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(cpu.bc, 97);
  EXPECT_EQ(cpu.hl, 0x9003);
  EXPECT_EQ(cpu.de, 0xA003);
  // P/V set. Bits 5 and 3 are not those of n = 0 + 3 but bits 13 and 11 of pc, which the step
  // that goes round again leaves there; the address latch holds the instruction's address + 1.
  EXPECT_EQ(f_reg(), 0xC5);
  EXPECT_EQ(cpu.memptr, 0x8001);
  EXPECT_EQ(mem(0xA002), 3);
  EXPECT_EQ(mem(0xA003), 0);

  EXPECT_EQ(cpu_execute(machine, 1), -20);  // one more step: the fourth byte
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(cpu.bc, 96);
  EXPECT_EQ(mem(0xA003), 4);

  // 100 steps cost 99 x 21 + 16 in all; 63 + 21 have been spent.
  EXPECT_EQ(cpu_execute(machine, 99 * 21 + 16 - 84), 0);
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.bc, 0);
  EXPECT_EQ(f_reg(), 0xC1);  // n = 0 + 100 = 0x64: bits 3 and 1 clear
  for (int k = 0; k < 100; ++k) ASSERT_EQ(mem(static_cast<uint16_t>(0xA000 + k)), k + 1) << k;
  EXPECT_EQ(mem(0xA064), 0);
}

// A budget that falls to exactly 0 between steps is used up: the instruction stops there too.
TEST(EdPage, OtirStopsWhenTheBudgetFallsToZero) {
  load_code({0xED, 0xB3});
  cpu.bc = 0x05FF;  // an odd port that no device answers
  cpu.hl = 0x9000;
  EXPECT_EQ(cpu_execute(machine, 42), 0);
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(cpu.bc, 0x03FF);
  EXPECT_EQ(cpu.hl, 0x9002);
}

TEST(EdPage, CpdrSuspendsWithoutAMatch) {
  load_code({0xED, 0xB9});
  cpu.af = 0x5501;
  cpu.hl = 0x9009;
  cpu.bc = 10;
  EXPECT_EQ(cpu_execute(machine, 30), -12);
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(cpu.bc, 8);
  EXPECT_EQ(cpu.hl, 0x9007);
  EXPECT_EQ(f_reg(), 0x07);  // P/V and N plus the old carry
}

TEST(EdPage, CpirSuspendedFindsTheMatchLater) {
  load_code({0xED, 0xB1});
  cpu.af = 0x4200;
  cpu.hl = 0x9000;
  cpu.bc = 10;
  mem(0x9004) = 0x42;
  EXPECT_EQ(cpu_execute(machine, 22), -20);  // two steps, then out of budget
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(cpu.bc, 8);
  EXPECT_EQ(cpu_execute(machine, 21 + 21 + 16), 0);  // the remaining three steps, the match last
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.bc, 5);
  EXPECT_EQ(cpu.hl, 0x9005);
  EXPECT_EQ(f_reg(), 0x46);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Block instructions fetched again: every step that goes round again ends the instruction.

// LDIR at 0x8000 copies four bytes to 0x7FFE-0x8001: the third lands on its own ED byte. The
// chip fetches the instruction again after every step, so from then on it runs what is there:
// the NOP just written, then B0 (OR B), then the HALT behind; the fourth byte is never copied.
TEST(EdPage, BlockCopyOverItsOwnOpcode) {
  load_code({0xED, 0xB0, 0x76});
  cpu.hl = 0x9000;
  cpu.de = 0x7FFE;
  cpu.bc = 4;
  cpu.af = 0x0100;
  mem(0x9000) = 0x11;
  mem(0x9001) = 0x22;
  mem(0x9002) = 0x00;
  mem(0x9003) = 0x00;
  // Three steps that each go round again, the NOP, OR B and the HALT.
  EXPECT_EQ(cpu_execute(machine, 3 * 21 + 4 + 4 + 4), 0);
  EXPECT_TRUE(cpu.iff & HALTED);
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.bc, 1);
  EXPECT_EQ(cpu.de, 0x8001);
  EXPECT_EQ(cpu.hl, 0x9003);
  EXPECT_EQ(mem(0x7FFF), 0x22);
  EXPECT_EQ(mem(0x8000), 0x00);
  EXPECT_EQ(mem(0x8001), 0xB0);
  EXPECT_EQ(cpu.af, 0x0100) << "OR B ran: A = 1, odd parity";
  EXPECT_EQ(cpu.r, 3 * 2 + 3);
}

// A copy that rewrites its own second byte changes course: LDIR turned into LDDR (B8) by its
// first step goes on downwards from where it stands.
TEST(EdPage, BlockCopyRewritingItsOpcodeChangesCourse) {
  load_code({0xED, 0xB0});
  cpu.hl = 0x9000;
  cpu.de = 0x8001;
  cpu.bc = 3;
  mem(0x9000) = 0xB8;
  mem(0x9001) = 0x55;
  // The LDIR step (16 + 5) writes B8 over its own B0; LDDR then copies 9001 to 8002 and 9000 to
  // 8001, going down.
  EXPECT_EQ(cpu_execute(machine, 21 + 21 + 16), 0);
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.bc, 0);
  EXPECT_EQ(mem(0x8001), 0xB8);
  EXPECT_EQ(mem(0x8002), 0x55);
  EXPECT_EQ(mem(0x8003), 0x00);
  EXPECT_EQ(cpu.hl, 0x8FFF);
  EXPECT_EQ(cpu.de, 0x8000);
}

// The same going down: LDDR's third byte turns its own B8 into 00, and ED 00 does nothing; the
// HALT its second byte put behind it stops the run. The two bytes left are never copied.
TEST(EdPage, BlockCopyDownwardsOverItsOwnOpcode) {
  load_code({0xED, 0xB8});
  cpu.hl = 0x9003;
  cpu.de = 0x8003;
  cpu.bc = 5;
  mem(0x9000) = 0x99;
  mem(0x9001) = 0x00;
  mem(0x9002) = 0x76;
  mem(0x9003) = 0x11;
  EXPECT_EQ(cpu_execute(machine, 3 * 21 + 8 + 4), 0);
  EXPECT_TRUE(cpu.iff & HALTED);
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.bc, 2);
  EXPECT_EQ(cpu.de, 0x8000);
  EXPECT_EQ(cpu.hl, 0x9000);
  EXPECT_EQ(mem(0x8000), 0xED);
  EXPECT_EQ(mem(0x8001), 0x00);
  EXPECT_EQ(mem(0x8003), 0x11);
}

// INIR reading into its own ED byte: the port's FF there is RST 38 when the chip fetches again.
TEST(EdPage, BlockInputOverItsOwnOpcode) {
  load_code({0xED, 0xB2});
  cpu.hl = 0x7FFF;
  cpu.bc = 0x03FF;  // an odd port no device answers: FF
  EXPECT_EQ(cpu_execute(machine, 21 + 21 + 11), 0);
  EXPECT_EQ(cpu.pc, 0x0038);
  EXPECT_EQ(cpu.bc, 0x01FF);
  EXPECT_EQ(cpu.hl, 0x8001);
  EXPECT_EQ(mem(0x8000), 0xFF);
  EXPECT_EQ(mem(0x8001), 0xB2);
  EXPECT_EQ(cpu.sp, 0xEFFE);
  EXPECT_EQ(mem(0xEFFE), 0x01);
  EXPECT_EQ(mem(0xEFFF), 0x80);
}

// Run one instruction per call, a repeating one is charged and counted afresh at every step: the
// same 21 T-states a step (16 for the last) and two fetches for R each time.
TEST(EdPage, RepeatsEndTheInstruction) {
  load_code({0xED, 0xB0});
  cpu.hl = 0x9000;
  cpu.de = 0xA000;
  cpu.bc = 5;
  int spent = 0;
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE(step);
    spent += 1 - cpu_execute(machine, 1);
    EXPECT_EQ(cpu.bc, 5 - step);
    EXPECT_EQ(cpu.pc, step < 5 ? 0x8000 : 0x8002);
    EXPECT_EQ(cpu.r, 2 * step);
    if (step < 5) {
      EXPECT_EQ(cpu.memptr, 0x8001);
    }
  }
  EXPECT_EQ(spent, 4 * 21 + 16);
}

// An interrupt between two steps returns to the instruction's ED byte. The step that went round
// again leaves bits 13 and 11 of pc in flag bits 5 and 3, and pc + 1 in the address latch.
TEST(EdPage, InterruptBetweenRepeats) {
  load_code({0xED, 0xB0}, 0xA800);
  cpu.hl = 0x9000;
  cpu.de = 0x9100;
  cpu.bc = 3;
  cpu.af = 0x00FF;
  cpu.iff = IFF1_BIT | IFF2_BIT | 0x02;  // mode 1
  EXPECT_EQ(cpu_execute(machine, 21), 0);
  EXPECT_EQ(cpu.pc, 0xA800);
  EXPECT_EQ(cpu.bc, 2);
  EXPECT_EQ(cpu.memptr, 0xA801);
  EXPECT_EQ(f_reg(), 0xED);  // S, Z and C kept, P/V as bytes are left, 5 and 3 from A8
  cpu_interrupt(machine, 0xFF);
  EXPECT_EQ(cpu.pc, 0x0038);
  EXPECT_EQ(mem(cpu.sp), 0x00);
  EXPECT_EQ(mem(static_cast<uint16_t>(cpu.sp + 1)), 0xA8);
}

// F as an interrupt finds it after a step that goes round again, the instruction at A800. The
// port forms also rework P/V and H from B and the step's carry.
const CodeCase block_repeat_flag_cases[] = {
    {"CPIR: n gives way to bits 13 and 11 of pc", {0xED, 0xB1},
     [] { cpu.af = 0x5500; cpu.hl = 0x9000; cpu.bc = 5; },
     [] { EXPECT_EQ(f_reg(), 0x2E); EXPECT_EQ(cpu.bc, 4); }, 21, 0xA800},
    // k = FF + 00, no carry, so P/V flips by the parity of B & 7 = 2 (odd): the step's P/V (7 XOR 2
    // = 5, even) is cleared. N from FF.
    {"INIR without a carry", {0xED, 0xB2}, [] { cpu.bc = 0x03FF; cpu.hl = 0x9000; },
     [] { EXPECT_EQ(f_reg(), 0x2A); EXPECT_EQ(cpu.bc, 0x02FF); }, 21, 0xA800},
    // 80 + 81 carries and 80 has bit 7: P/V flips by the parity of (B - 1) & 7 = 1 (odd), H from
    // B & 0F = 0 (no).
    {"OTIR with a carry, the byte's bit 7 set", {0xED, 0xB3},
     [] { cpu.bc = 0x03FE; cpu.hl = 0x9080; mem(0x9080) = 0x80; },
     [] { EXPECT_EQ(f_reg(), 0x2B); EXPECT_EQ(cpu.bc, 0x02FE); }, 21, 0xA800},
    // 7F + 91 carries, bit 7 clear: P/V flips by the parity of (B + 1) & 7 = 0 (even, so it
    // stays), H from B & 0F = 0F (yes).
    {"OTIR with a carry, the byte's bit 7 clear", {0xED, 0xB3},
     [] { cpu.bc = 0x10FE; cpu.hl = 0x9090; mem(0x9090) = 0x7F; },
     [] { EXPECT_EQ(f_reg(), 0x3D); EXPECT_EQ(cpu.bc, 0x0FFE); }, 21, 0xA800},
};

TEST(EdPage, FlagsOfAStepThatGoesRoundAgain) {
  for (const CodeCase& c : block_repeat_flag_cases) {
    SCOPED_TRACE(c.name);
    load_code(c.code, 0xA800);
    c.setup();
    EXPECT_EQ(cpu_execute(machine, c.cost), 0);
    EXPECT_EQ(cpu.pc, c.end);
    EXPECT_EQ(cpu.memptr, 0xA801);
    c.check();
  }
}

}  // namespace
