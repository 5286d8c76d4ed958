// The processor's hidden address latch: what each instruction that sets it leaves there, and how
// BIT n,(HL) shows its high byte in flag bits 5 and 3.
#include "cpu/code_runner.h"

namespace {

uint8_t& mem(uint16_t address) { return machine.memory[address]; }
void latch_start() { cpu.memptr = 0x5555; }

const CodeCase latch_cases[] = {
    // Loads through an absolute address or a register pair: the address + 1; stores of A: A in
    // the high byte and the low byte of the address + 1.
    {"LD A,(nn)", {0x3A, 0xFF, 0x90}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x9100); }, 13, 0x8003},
    {"LD (nn),A", {0x32, 0xFF, 0x90}, [] { cpu.af = 0x1200; }, [] { EXPECT_EQ(cpu.memptr, 0x1200); }, 13, 0x8003},
    {"LD A,(BC)", {0x0A}, [] { cpu.bc = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x9001); }, 7, 0x8001},
    {"LD (DE),A", {0x12}, [] { cpu.de = 0x9034; cpu.af = 0xAB00; }, [] { EXPECT_EQ(cpu.memptr, 0xAB35); }, 7, 0x8001},
    {"LD HL,(nn)", {0x2A, 0x00, 0x90}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x9001); }, 16, 0x8003},
    {"LD (nn),HL", {0x22, 0xFF, 0xFF}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x0000); }, 16, 0x8003},
    {"LD DE,(nn)", {0xED, 0x5B, 0x10, 0x90}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x9011); }, 20, 0x8004},
    {"LD (nn),SP", {0xED, 0x73, 0x10, 0x90}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x9011); }, 20, 0x8004},
    {"LD IX,(nn)", {0xDD, 0x2A, 0x20, 0x90}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x9021); }, 20, 0x8004},
    {"LD (nn),IY", {0xFD, 0x22, 0x20, 0x90}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x9021); }, 20, 0x8004},
    // Plain loads through HL, 16-bit increments and register moves leave it alone.
    {"LD A,(HL), INC HL, LD SP,HL", {0x7E, 0x23, 0xF9}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x5555); }, 19, 0x8003},

    // Exchanges with the stack: the new value of the register.
    {"EX (SP),HL", {0xE3}, [] { cpu.sp = 0x9000; mem(0x9000) = 0x34; mem(0x9001) = 0x12; },
     [] { EXPECT_EQ(cpu.memptr, 0x1234); }, 19, 0x8001},
    {"EX (SP),IY", {0xFD, 0xE3}, [] { cpu.sp = 0x9000; mem(0x9000) = 0x78; mem(0x9001) = 0x56; },
     [] { EXPECT_EQ(cpu.memptr, 0x5678); }, 23, 0x8002},

    // 16-bit arithmetic: the first operand + 1.
    {"ADD HL,DE", {0x19}, [] { cpu.hl = 0x1FFF; cpu.de = 0x0101; }, [] { EXPECT_EQ(cpu.memptr, 0x2000); }, 11, 0x8001},
    {"ADC HL,BC", {0xED, 0x4A}, [] { cpu.hl = 0x4000; }, [] { EXPECT_EQ(cpu.memptr, 0x4001); }, 15, 0x8002},
    {"SBC HL,SP", {0xED, 0x72}, [] { cpu.hl = 0xFFFF; }, [] { EXPECT_EQ(cpu.memptr, 0x0000); }, 15, 0x8002},
    {"ADD IY,IY", {0xFD, 0x29}, [] { cpu.iy = 0x0123; }, [] { EXPECT_EQ(cpu.memptr, 0x0124); }, 15, 0x8002},

    // RLD and RRD: HL + 1.
    {"RLD", {0xED, 0x6F}, [] { cpu.hl = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x9001); }, 18, 0x8002},
    {"RRD", {0xED, 0x67}, [] { cpu.hl = 0x90FF; }, [] { EXPECT_EQ(cpu.memptr, 0x9100); }, 18, 0x8002},

    // Jumps, calls and returns: the target, for JP cc and CALL cc whether taken or not.
    {"JP nn", {0xC3, 0x00, 0x90}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x9000); }, 10, 0x9000},
    {"JP Z not taken", {0xCA, 0x34, 0x12}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x1234); }, 10, 0x8003},
    {"CALL NZ not taken", {0xC4, 0x34, 0x12}, [] { cpu.af = FLAG_Z; }, [] { EXPECT_EQ(cpu.memptr, 0x1234); }, 10, 0x8003},
    {"CALL nn", {0xCD, 0x00, 0x90}, [] { cpu.sp = 0xA000; }, [] { EXPECT_EQ(cpu.memptr, 0x9000); }, 17, 0x9000},
    {"RST 18", {0xDF}, [] { cpu.sp = 0xA000; }, [] { EXPECT_EQ(cpu.memptr, 0x0018); }, 11, 0x0018},
    {"JR taken", {0x18, 0x10}, latch_start, [] { EXPECT_EQ(cpu.memptr, 0x8012); }, 12, 0x8012},
    {"JR NZ not taken leaves it", {0x20, 0x10}, [] { latch_start(); cpu.af = FLAG_Z; },
     [] { EXPECT_EQ(cpu.memptr, 0x5555); }, 7, 0x8002},
    {"DJNZ taken", {0x10, 0xFE}, [] { cpu.bc = 0x0200; }, [] { EXPECT_EQ(cpu.memptr, 0x8000); }, 13, 0x8000},
    {"RET", {0xC9}, [] { cpu.sp = 0x9000; mem(0x9000) = 0x21; mem(0x9001) = 0x43; },
     [] { EXPECT_EQ(cpu.memptr, 0x4321); }, 10, 0x4321},
    {"RETI", {0xED, 0x4D}, [] { cpu.sp = 0x9000; mem(0x9000) = 0x21; mem(0x9001) = 0x43; },
     [] { EXPECT_EQ(cpu.memptr, 0x4321); }, 14, 0x4321},
    {"JP (HL) leaves it", {0xE9}, [] { latch_start(); cpu.hl = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x5555); }, 4, 0x9000},

    // Ports: the port address + 1, except OUT (n),A, which keeps A in the high byte.
    {"IN A,(n)", {0xDB, 0xFF}, [] { cpu.af = 0x1200; }, [] { EXPECT_EQ(cpu.memptr, 0x1300); }, 11, 0x8002},
    {"OUT (n),A", {0xD3, 0xFF}, [] { cpu.af = 0x1200; }, [] { EXPECT_EQ(cpu.memptr, 0x1200); }, 11, 0x8002},
    {"IN B,(C)", {0xED, 0x40}, [] { cpu.bc = 0x12FF; }, [] { EXPECT_EQ(cpu.memptr, 0x1300); }, 12, 0x8002},
    {"OUT (C),A", {0xED, 0x79}, [] { cpu.bc = 0x12FF; }, [] { EXPECT_EQ(cpu.memptr, 0x1300); }, 12, 0x8002},

    // Every (X+d) form: X + d.
    {"LD A,(IX-2)", {0xDD, 0x7E, 0xFE}, [] { cpu.ix = 0x9001; }, [] { EXPECT_EQ(cpu.memptr, 0x8FFF); }, 19, 0x8003},
    {"INC (IY+127)", {0xFD, 0x34, 0x7F}, [] { cpu.iy = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x907F); }, 23, 0x8003},
    {"RES 0,(IX+1)", {0xDD, 0xCB, 0x01, 0x86}, [] { cpu.ix = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x9001); }, 23, 0x8004},

    // Block instructions. CPI and CPD step it by one; INI and IND: BC before the step +/- 1;
    // OUTI and OUTD: BC after the step +/- 1; LDI leaves it.
    {"CPI", {0xED, 0xA1}, [] { cpu.memptr = 0x1234; cpu.hl = 0x9000; cpu.bc = 2; }, [] { EXPECT_EQ(cpu.memptr, 0x1235); }, 16, 0x8002},
    {"CPD", {0xED, 0xA9}, [] { cpu.memptr = 0x1234; cpu.hl = 0x9000; cpu.bc = 2; }, [] { EXPECT_EQ(cpu.memptr, 0x1233); }, 16, 0x8002},
    {"LDI", {0xED, 0xA0}, [] { latch_start(); cpu.hl = 0x9000; cpu.de = 0xA000; cpu.bc = 2; },
     [] { EXPECT_EQ(cpu.memptr, 0x5555); }, 16, 0x8002},
    {"INI", {0xED, 0xA2}, [] { cpu.bc = 0x02FF; cpu.hl = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x0300); }, 16, 0x8002},
    {"IND", {0xED, 0xAA}, [] { cpu.bc = 0x02FF; cpu.hl = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x02FE); }, 16, 0x8002},
    {"OUTI", {0xED, 0xA3}, [] { cpu.bc = 0x02FF; cpu.hl = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x0200); }, 16, 0x8002},
    {"OUTD", {0xED, 0xAB}, [] { cpu.bc = 0x02FF; cpu.hl = 0x9000; }, [] { EXPECT_EQ(cpu.memptr, 0x01FE); }, 16, 0x8002},
    // The repeating copies and compares: the instruction's address + 1 at every step that goes
    // round again, and CPIR and CPDR then step it once more on their last.
    {"LDIR of one byte leaves it", {0xED, 0xB0}, [] { latch_start(); cpu.hl = 0x9000; cpu.de = 0xA000; cpu.bc = 1; },
     [] { EXPECT_EQ(cpu.memptr, 0x5555); }, 16, 0x8002},
    {"LDDR of three bytes", {0xED, 0xB8}, [] { latch_start(); cpu.hl = 0x9000; cpu.de = 0xA000; cpu.bc = 3; },
     [] { EXPECT_EQ(cpu.memptr, 0x8001); }, 58, 0x8002},
    {"CPIR matching the first byte", {0xED, 0xB1}, [] { latch_start(); cpu.hl = 0x9000; cpu.bc = 5; },
     [] { EXPECT_EQ(cpu.memptr, 0x5556); }, 16, 0x8002},
    {"CPIR matching the third byte", {0xED, 0xB1}, [] { latch_start(); cpu.af = 0x4200; cpu.hl = 0x9000; cpu.bc = 5; mem(0x9002) = 0x42; },
     [] { EXPECT_EQ(cpu.memptr, 0x8002); }, 58, 0x8002},
    {"CPDR running out", {0xED, 0xB9}, [] { latch_start(); cpu.af = 0x4200; cpu.hl = 0x9000; cpu.bc = 2; },
     [] { EXPECT_EQ(cpu.memptr, 0x8000); }, 37, 0x8002},
    {"OTIR: OUTI's rule at each step", {0xED, 0xB3}, [] { cpu.bc = 0x02FF; cpu.hl = 0x9000; },
     [] { EXPECT_EQ(cpu.memptr, 0x0100); }, 37, 0x8002},
};

TEST(AddressLatch, WhatEachInstructionLeaves) {
  for (const CodeCase& c : latch_cases) run_case(c);
}

// Suspended between steps, LDIR has left the address of the instruction + 1.
TEST(AddressLatch, SuspendedLdirLeavesTheInstructionAddress) {
  load_code({0xED, 0xB0});
  cpu.memptr = 0x5555;
  cpu.hl = 0x9000;
  cpu.de = 0xA000;
  cpu.bc = 100;
  EXPECT_EQ(cpu_execute(machine, 1), -20);
  EXPECT_EQ(cpu.memptr, 0x8001);
}

TEST(AddressLatch, InterruptsLeaveTheRoutineAddress) {
  struct Case {
    const char* name;
    uint8_t iff;
    uint16_t vector;
    uint16_t latch;
  };
  const Case cases[] = {
      {"mode 1", IFF1_BIT | 0x02, 0xFF, 0x0038},
      {"mode 2", IFF1_BIT | 0x04, 0xFF, 0xBEEF},
      {"mode 0 with RST 10", IFF1_BIT, 0xD7, 0x0010},
      {"NMI", 0, VECTOR_NMI, 0x0066},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_code({});
    cpu.iff = c.iff;
    cpu.i = 0x90;
    mem(0x90FF) = 0xEF;
    mem(0x9100) = 0xBE;
    cpu_interrupt(machine, c.vector);
    EXPECT_EQ(cpu.pc, c.latch);
    EXPECT_EQ(cpu.memptr, c.latch);
  }
}

// BIT n,(HL) takes bits 5 and 3 of F from the latch's high byte, not from the byte tested; the
// rest of F as for BIT n,r.
const CodeCase bit_memory_cases[] = {
    {"after LD A,(0x28FF): 0x29 shows 5 and 3", {0x3A, 0xFF, 0x28, 0xCB, 0x46}, [] { cpu.hl = 0x9000; },
     [] { EXPECT_EQ(cpu.af & 0xFF, 0x7C); }, 13 + 12, 0x8005},
    {"after JP 0x2000: only 5", {0xC3, 0x00, 0x20}, [] { cpu.hl = 0x9000; mem(0x2000) = 0xCB; mem(0x2001) = 0x7E; },
     [] { EXPECT_EQ(cpu.af & 0xFF, 0x74); }, 10 + 12, 0x2002},
    {"a tested byte of 0xFF does not show", {0xCB, 0x46}, [] { cpu.hl = 0x9000; cpu.memptr = 0x0700; mem(0x9000) = 0xFF; cpu.af = 0x0001; },
     [] { EXPECT_EQ(cpu.af & 0xFF, 0x11); }, 12, 0x8002},
    {"BIT 7,(HL) of 0x80 with the latch at 0x0800", {0xCB, 0x7E}, [] { cpu.hl = 0x9000; cpu.memptr = 0x08FF; mem(0x9000) = 0x80; },
     [] { EXPECT_EQ(cpu.af & 0xFF, 0x98); }, 12, 0x8002},
};

TEST(AddressLatch, BitOnHlShowsItsHighByte) {
  for (const CodeCase& c : bit_memory_cases) run_case(c);
}

}  // namespace
