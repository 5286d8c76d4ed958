// The DD and FD pages and the DDCB/FDCB bit page: index forms, plain opcodes behind a prefix,
// prefix chains, the prefixed HALT and EI, and the undefined bit-page forms.
#include <cstring>
#include <vector>

#include "cpu/code_runner.h"

namespace {

// Checks the DD and FD pages and the DD CB and FD CB bit page against expected registers, memory,
// T-states and PC. Most cases are CodeCase tables whose setup and check lambdas run through
// run_case, with a_reg, f_reg and mem giving A, F and a memory byte by reference. Two sweeps
// compare whole machines instead. One runs every opcode without an index form alone and behind
// each prefix. The other runs every register form of the bit page beside its (X+d) form, with
// fill_registers and fixed memory patterns so that any stray change shows.
uint8_t a_reg() { return hi(cpu.af); }
uint8_t f_reg() { return lo(cpu.af); }
uint8_t& mem(uint16_t address) { return machine.memory[address]; }

// ---------------------------------------------------------------------------------------------
// The index forms: X for HL, Xh and Xl for H and L, (X+d) for (HL).

const CodeCase index_cases[] = {
    {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, [] {},
     [] { EXPECT_EQ(cpu.ix, 0x1234); EXPECT_EQ(cpu.iy, 0x0000); EXPECT_EQ(cpu.hl, 0x0000); }, 14, 0x8004},
    {"LD IY,nn", {0xFD, 0x21, 0x34, 0x12}, [] {},
     [] { EXPECT_EQ(cpu.iy, 0x1234); EXPECT_EQ(cpu.ix, 0x0000); }, 14, 0x8004},
    {"LD A,(IX-1)", {0xDD, 0x7E, 0xFF}, [] { cpu.ix = 0x9000; mem(0x8FFF) = 0x5A; },
     [] { EXPECT_EQ(a_reg(), 0x5A); }, 19, 0x8003},
    {"LD A,(IY-1) with IY = 0 wraps to 0xFFFF", {0xFD, 0x7E, 0xFF}, [] { mem(0xFFFF) = 0x77; },
     [] { EXPECT_EQ(a_reg(), 0x77); }, 19, 0x8003},
    {"LD H,(IX+5) loads H, not IXh", {0xDD, 0x66, 0x05},
     [] { cpu.ix = 0x9000; cpu.hl = 0x1234; mem(0x9005) = 0xAB; },
     [] { EXPECT_EQ(cpu.hl, 0xAB34); EXPECT_EQ(cpu.ix, 0x9000); }, 19, 0x8003},
    {"LD L,(IX-2) loads L, not IXl", {0xDD, 0x6E, 0xFE},
     [] { cpu.ix = 0x9002; cpu.hl = 0x1234; mem(0x9000) = 0xCD; },
     [] { EXPECT_EQ(cpu.hl, 0x12CD); EXPECT_EQ(cpu.ix, 0x9002); }, 19, 0x8003},
    {"LD (IX+5),H stores H, not IXh", {0xDD, 0x74, 0x05},
     [] { cpu.ix = 0x9000; cpu.hl = 0x12CD; },
     [] { EXPECT_EQ(mem(0x9005), 0x12); }, 19, 0x8003},
    {"LD (IY+127),L stores L", {0xFD, 0x75, 0x7F},
     [] { cpu.iy = 0x9000; cpu.hl = 0x12CD; },
     [] { EXPECT_EQ(mem(0x907F), 0xCD); }, 19, 0x8003},
    {"LD B,(IY-128)", {0xFD, 0x46, 0x80},
     [] { cpu.iy = 0x9080; mem(0x9000) = 0x42; },
     [] { EXPECT_EQ(cpu.bc, 0x4200); }, 19, 0x8003},
    {"LD (IX+2),n reads d before n", {0xDD, 0x36, 0x02, 0x99},
     [] { cpu.ix = 0x9000; },
     [] { EXPECT_EQ(mem(0x9002), 0x99); }, 19, 0x8004},

    // The undocumented halves.
    {"LD IXh,n leaves HL alone", {0xDD, 0x26, 0x5A},
     [] { cpu.ix = 0x1234; cpu.hl = 0x1111; },
     [] { EXPECT_EQ(cpu.ix, 0x5A34); EXPECT_EQ(cpu.hl, 0x1111); }, 11, 0x8003},
    {"LD IYl,n", {0xFD, 0x2E, 0x77}, [] { cpu.iy = 0x1234; },
     [] { EXPECT_EQ(cpu.iy, 0x1277); }, 11, 0x8003},
    {"LD IXh,IXh and LD IXl,IXl do nothing", {0xDD, 0x64, 0xDD, 0x6D},
     [] { cpu.ix = 0x1234; cpu.hl = 0x5678; cpu.af = 0x00FF; },
     [] { EXPECT_EQ(cpu.ix, 0x1234); EXPECT_EQ(cpu.hl, 0x5678); EXPECT_EQ(cpu.af, 0x00FF); }, 16, 0x8004},
    {"LD IXh,IXl", {0xDD, 0x65}, [] { cpu.ix = 0x1234; cpu.hl = 0x5678; },
     [] { EXPECT_EQ(cpu.ix, 0x3434); EXPECT_EQ(cpu.hl, 0x5678); }, 8, 0x8002},
    {"LD IYl,IYh", {0xFD, 0x6C}, [] { cpu.iy = 0x1234; },
     [] { EXPECT_EQ(cpu.iy, 0x1212); }, 8, 0x8002},
    {"LD B,IXh", {0xDD, 0x44}, [] { cpu.ix = 0x1234; cpu.hl = 0x5678; },
     [] { EXPECT_EQ(cpu.bc, 0x1200); }, 8, 0x8002},
    {"LD A,IYl", {0xFD, 0x7D}, [] { cpu.iy = 0x1234; cpu.hl = 0x5678; },
     [] { EXPECT_EQ(a_reg(), 0x34); }, 8, 0x8002},
    {"LD IXh,A", {0xDD, 0x67}, [] { cpu.ix = 0x1234; cpu.af = 0x9900; },
     [] { EXPECT_EQ(cpu.ix, 0x9934); EXPECT_EQ(cpu.hl, 0x0000); }, 8, 0x8002},
    {"LD IYl,E", {0xFD, 0x6B}, [] { cpu.iy = 0x1234; cpu.de = 0x00EE; },
     [] { EXPECT_EQ(cpu.iy, 0x12EE); }, 8, 0x8002},
    {"INC IXh", {0xDD, 0x24}, [] { cpu.ix = 0x7FFF; cpu.af = 0x0001; },
     [] { EXPECT_EQ(cpu.ix, 0x80FF); EXPECT_EQ(f_reg(), 0x95); }, 8, 0x8002},
    {"DEC IYl", {0xFD, 0x2D}, [] { cpu.iy = 0x1200; },
     [] { EXPECT_EQ(cpu.iy, 0x12FF); EXPECT_EQ(f_reg(), 0xBA); }, 8, 0x8002},
    {"ADD A,IXh", {0xDD, 0x84}, [] { cpu.af = 0x0100; cpu.ix = 0x7F00; },
     [] { EXPECT_EQ(cpu.af, 0x8094); }, 8, 0x8002},
    {"SUB IYl", {0xFD, 0x95}, [] { cpu.af = 0x0500; cpu.iy = 0xFF05; cpu.hl = 0x0001; },
     [] { EXPECT_EQ(cpu.af, 0x0042); }, 8, 0x8002},

    // Arithmetic on (X+d).
    {"CP (IX+3)", {0xDD, 0xBE, 0x03}, [] { cpu.af = 0x1000; cpu.ix = 0x9000; mem(0x9003) = 0x10; },
     [] { EXPECT_EQ(cpu.af, 0x1042); }, 19, 0x8003},
    {"XOR (IY-3)", {0xFD, 0xAE, 0xFD}, [] { cpu.af = 0x0F00; cpu.iy = 0x9003; mem(0x9000) = 0xF0; },
     [] { EXPECT_EQ(cpu.af, 0xFFAC); }, 19, 0x8003},
    {"INC (IX+1) at 0xFFFF lands on the ROM", {0xDD, 0x34, 0x01},
     [] { cpu.ix = 0xFFFF; mem(0x0000) = 0x7F; cpu.af = 0x0001; },
     [] { EXPECT_EQ(mem(0x0000), 0x7F); EXPECT_EQ(f_reg(), 0x95); }, 23, 0x8003},
    {"DEC (IX-1) to zero", {0xDD, 0x35, 0xFF},
     [] { cpu.ix = 0x9000; mem(0x8FFF) = 0x01; cpu.af = 0x0001; },
     [] { EXPECT_EQ(mem(0x8FFF), 0x00); EXPECT_EQ(f_reg(), 0x43); }, 23, 0x8003},

    // 16-bit forms.
    {"ADD IX,IX", {0xDD, 0x29}, [] { cpu.ix = 0x8000; cpu.hl = 0x1111; cpu.af = 0x00C4; },
     [] { EXPECT_EQ(cpu.ix, 0x0000); EXPECT_EQ(f_reg(), 0xC5); EXPECT_EQ(cpu.hl, 0x1111); }, 15, 0x8002},
    {"ADD IY,SP", {0xFD, 0x39}, [] { cpu.iy = 0x0FFF; cpu.sp = 0x0001; },
     [] { EXPECT_EQ(cpu.iy, 0x1000); EXPECT_EQ(f_reg(), 0x10); }, 15, 0x8002},
    {"ADD IX,BC: 5 and 3 from the high byte", {0xDD, 0x09}, [] { cpu.ix = 0x2000; cpu.bc = 0x0800; },
     [] { EXPECT_EQ(cpu.ix, 0x2800); EXPECT_EQ(f_reg(), 0x28); }, 15, 0x8002},
    {"ADD IX,DE", {0xDD, 0x19}, [] { cpu.ix = 0x1000; cpu.de = 0x0234; cpu.hl = 0x5000; },
     [] { EXPECT_EQ(cpu.ix, 0x1234); EXPECT_EQ(cpu.hl, 0x5000); }, 15, 0x8002},
    {"LD (nn),IX", {0xDD, 0x22, 0x00, 0x90}, [] { cpu.ix = 0x1234; },
     [] { EXPECT_EQ(mem(0x9000), 0x34); EXPECT_EQ(mem(0x9001), 0x12); }, 20, 0x8004},
    {"LD IY,(nn)", {0xFD, 0x2A, 0x00, 0x90}, [] { mem(0x9000) = 0x34; mem(0x9001) = 0x12; },
     [] { EXPECT_EQ(cpu.iy, 0x1234); EXPECT_EQ(cpu.hl, 0x0000); }, 20, 0x8004},
    {"INC IX wraps without flags", {0xDD, 0x23}, [] { cpu.ix = 0xFFFF; cpu.af = 0x00FF; },
     [] { EXPECT_EQ(cpu.ix, 0x0000); EXPECT_EQ(f_reg(), 0xFF); }, 10, 0x8002},
    {"DEC IY", {0xFD, 0x2B}, [] {}, [] { EXPECT_EQ(cpu.iy, 0xFFFF); EXPECT_EQ(f_reg(), 0x00); }, 10, 0x8002},
    {"PUSH IX, POP IY", {0xDD, 0xE5, 0xFD, 0xE1}, [] { cpu.ix = 0x1234; },
     [] {
       // SP starts at 0xF000. PUSH IX puts 0x12 at 0xEFFF and 0x34 at 0xEFFE, POP IY takes them
       // back, and the two cost 29 together.
       EXPECT_EQ(cpu.iy, 0x1234);
       EXPECT_EQ(cpu.sp, 0xF000);
       EXPECT_EQ(mem(0xEFFF), 0x12);
       EXPECT_EQ(mem(0xEFFE), 0x34);
     }, 29, 0x8004},
    {"EX (SP),IX", {0xDD, 0xE3},
     [] { cpu.ix = 0xABCD; mem(0xF000) = 0x34; mem(0xF001) = 0x12; cpu.hl = 0x5555; },
     [] {
       // The word at SP, 0x1234 stored low byte first, goes into IX, and the old IX 0xABCD goes
       // back in the same byte order; SP and HL keep their values.
       EXPECT_EQ(cpu.ix, 0x1234);
       EXPECT_EQ(mem(0xF000), 0xCD);
       EXPECT_EQ(mem(0xF001), 0xAB);
       EXPECT_EQ(cpu.sp, 0xF000);
       EXPECT_EQ(cpu.hl, 0x5555);
     }, 23, 0x8002},
    {"LD SP,IY", {0xFD, 0xF9}, [] { cpu.iy = 0x9876; cpu.hl = 0x1111; },
     [] { EXPECT_EQ(cpu.sp, 0x9876); }, 10, 0x8002},
    {"JP (IX)", {0xDD, 0xE9}, [] { cpu.ix = 0x9000; cpu.hl = 0xA000; }, [] {}, 8, 0x9000},
};

// The last two fields of each case are its T-states and the PC afterwards, as the sums in the
// names show. Processor writes to 0x0000 do not land: INC (IX+1) with IX = 0xFFFF wraps there and
// the byte stays 0x7F, yet F = 0x95 is the flags of 0x7F + 1. ADD IX,BC gives 0x2800, and bits 5
// and 3 of F copy those of the high byte 0x28.
TEST(IndexPage, IndexForms) {
  for (const CodeCase& c : index_cases) run_case(c);
}

// ---------------------------------------------------------------------------------------------
// Opcodes without an index form run as their plain selves, on HL, after the prefix's 4 T-states.

const CodeCase plain_cases[] = {
    {"DD NOP: 4 + 4", {0xDD, 0x00}, [] {}, [] {}, 8, 0x8002},
    {"DD LD BC,nn: 4 + 10", {0xDD, 0x01, 0x34, 0x12}, [] { cpu.ix = 0x5555; },
     [] { EXPECT_EQ(cpu.bc, 0x1234); EXPECT_EQ(cpu.ix, 0x5555); }, 14, 0x8004},
    {"DD JR NZ taken: 4 + 12", {0xDD, 0x20, 0x05}, [] {}, [] {}, 16, 0x8008},
    {"DD JR NZ not taken: 4 + 7", {0xDD, 0x20, 0x05}, [] { cpu.af = 0x0040; }, [] {}, 11, 0x8003},
    {"DD CALL NZ taken: 4 + 17", {0xDD, 0xC4, 0x00, 0x90}, [] {},
     [] { EXPECT_EQ(cpu.sp, 0xEFFE); EXPECT_EQ(mem(0xEFFE), 0x04); EXPECT_EQ(mem(0xEFFF), 0x80); }, 21, 0x9000},
    {"DD RET NZ taken: 4 + 11", {0xDD, 0xC0}, [] { mem(0xF000) = 0x00; mem(0xF001) = 0x90; },
     [] { EXPECT_EQ(cpu.sp, 0xF002); }, 15, 0x9000},
    {"DD EX DE,HL leaves IX alone", {0xDD, 0xEB},
     [] { cpu.de = 0x1111; cpu.hl = 0x2222; cpu.ix = 0x3333; },
     [] { EXPECT_EQ(cpu.de, 0x2222); EXPECT_EQ(cpu.hl, 0x1111); EXPECT_EQ(cpu.ix, 0x3333); }, 8, 0x8002},
    {"FD EXX swaps HL, not IY", {0xFD, 0xD9},
     [] { cpu.hl = 0x2222; cpu.hl_alt = 0x4444; cpu.iy = 0x3333; },
     [] { EXPECT_EQ(cpu.hl, 0x4444); EXPECT_EQ(cpu.hl_alt, 0x2222); EXPECT_EQ(cpu.iy, 0x3333); }, 8, 0x8002},

    // Prefix chains: each prefix costs its 4 T-states and only the last DD or FD counts; before ED
    // the prefix is a 4-T-state no-op and the ED instruction runs as it stands.
    {"DD DD DD NOP: 3 x 4 + 4", {0xDD, 0xDD, 0xDD, 0x00}, [] {}, [] {}, 16, 0x8004},
    {"DD DD LD IX,nn: 4 + 14", {0xDD, 0xDD, 0x21, 0x34, 0x12}, [] {},
     [] { EXPECT_EQ(cpu.ix, 0x1234); }, 18, 0x8005},
    {"DD FD LD IY,nn: 4 + 14", {0xDD, 0xFD, 0x21, 0x34, 0x12}, [] {},
     [] { EXPECT_EQ(cpu.iy, 0x1234); EXPECT_EQ(cpu.ix, 0x0000); }, 18, 0x8005},
    {"FD DD LD IX,nn: 4 + 14", {0xFD, 0xDD, 0x21, 0x34, 0x12}, [] {},
     [] { EXPECT_EQ(cpu.ix, 0x1234); EXPECT_EQ(cpu.iy, 0x0000); }, 18, 0x8005},
    {"DD ED 44 is NEG: 4 + 8", {0xDD, 0xED, 0x44}, [] { cpu.hl = 0x5500; cpu.af = 0x0100; },
     [] { EXPECT_EQ(cpu.bc, 0x0000); EXPECT_EQ(cpu.af, 0xFFBB); }, 12, 0x8003},
    {"FD ED 6A is ADC HL,HL on HL, not IY: 4 + 15", {0xFD, 0xED, 0x6A}, [] { cpu.hl = 0x1234; cpu.iy = 0x4000; },
     [] { EXPECT_EQ(cpu.hl, 0x2468); EXPECT_EQ(cpu.iy, 0x4000); }, 19, 0x8003},
};

// JR NZ taken from 0x8003 adds 5 to reach 0x8008, and CALL NZ pushes 0x8004, the address after its
// operands. In the chains only the last DD or FD picks the register, so DD FD 21 loads IY and
// leaves IX at zero. DD ED 44 negates A = 1 to 0xFF with F = 0xBB.
TEST(IndexPage, PlainOpcodesAndPrefixChains) {
  for (const CodeCase& c : plain_cases) run_case(c);
}

// Whether the opcode has an index form of its own on the DD and FD pages.
bool has_index_form(unsigned op) {
  // Splits the opcode into x (bits 7-6), y (bits 5-3) and z (bits 2-0). The listed opcodes are the
  // 16-bit forms on HL and the H, L and (HL) forms outside the two blocks handled below.
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  switch (op) {
    case 0x09: case 0x19: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x34: case 0x35:
    case 0x36: case 0x39: case 0xE1: case 0xE3: case 0xE5: case 0xE9: case 0xF9:
      return true;
    default: break;
  }
  const auto involves_hl = [](unsigned r) { return r == 4 || r == 5 || r == 6; };
  // In the 0x40-0x7F load block a form counts when either field names H, L or (HL). 0x44, LD B,H,
  // is x=1, y=0, z=4 and counts; 0x41 does not; 0x76, with y=z=6, counts too. In the 0x80-0xBF
  // arithmetic block only the source field z matters.
  if (x == 1) return involves_hl(y) || involves_hl(z);
  if (x == 2) return involves_hl(z);
  return false;
}

// Every other opcode behind DD or FD must do exactly what it does alone, 4 T-states later. The
// prefixed copy runs with the prefix one byte lower, so both see their operands, relative jumps and pushed return addresses at the same addresses.
TEST(IndexPage, PlainOpcodesMatchTheirUnprefixedSelves) {
  // Holds the whole 64 KiB memory as the plain run left it, for comparison with the prefixed run.
  static uint8_t memory_plain[65536];
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (unsigned op = 0; op < 256; ++op) {
      if (has_index_form(op)) continue;
      // Prefixes have their own handling; HALT, EI and DI are checked on their own below.
      if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD || op == 0x76 || op == 0xF3 || op == 0xFB)
        continue;
      // F all clear and all set, so each conditional jump, call and return is seen both taken and
      // not taken.
      for (uint8_t flags : {0x00, 0xFF}) {
        SCOPED_TRACE(testing::Message() << std::hex << int(prefix) << " " << op << " with F = " << int(flags));
        auto prepare = [&] {
          // Loading at CODE_START - 1 puts the prefix one byte below the opcode, so both runs find
          // the opcode at CODE_START followed by 0x34 0x92 as operand bytes.
          load_code({prefix, static_cast<uint8_t>(op), 0x34, 0x92}, CODE_START - 1);
          fill_registers();
          cpu.af = static_cast<uint16_t>(0x5A00 | flags);
          for (unsigned k = 0; k < 0x100; ++k) {  // data around HL, DE, BC and the stack
            mem(static_cast<uint16_t>(0x9000 + k)) = static_cast<uint8_t>(k * 7 + 3);
            mem(static_cast<uint16_t>(0xBF80 + k)) = static_cast<uint8_t>(k * 5 + 1);
          }
        };

        prepare();
        cpu.pc = CODE_START;
        // A budget of 1 lets exactly one instruction start. Its cost is 1 minus the leftover, so a
        // NOP returning -3 costs 4.
        const int32_t plain_cost = 1 - cpu_execute(machine, 1);
        const CpuState plain = cpu;
        std::memcpy(memory_plain, machine.memory, sizeof memory_plain);

        prepare();
        cpu.pc = CODE_START - 1;  // on the prefix
        // With the same budget of 1, the prefix and its opcode must both run, since the state has
        // to equal the plain run's; a prefix that ended the step on its own would leave the opcode
        // unrun.
        const int32_t prefixed_cost = 1 - cpu_execute(machine, 1);

        expect_same_registers(plain, cpu);
        EXPECT_EQ(std::memcmp(memory_plain, machine.memory, sizeof memory_plain), 0);
        EXPECT_EQ(prefixed_cost, plain_cost + 4) << "the prefix is one more opcode fetch";
      }
    }
  }
}

// The prefixed HALT stands on its 0x76 byte, so every later pass is the plain HALT; the
// halted processor fetches every 4 T-states up to the end of the slice.
TEST(IndexPage, PrefixedHalt) {
  load_code({0xDD, 0x76});
  // DD and HALT cost 8, and 23 halted fetches fill the other 92 of 100. The second call is 25
  // fetches, with no prefix paid again.
  EXPECT_EQ(cpu_execute(machine, 100), 0);
  EXPECT_EQ(cpu.pc, 0x8001);
  EXPECT_TRUE(cpu.iff & HALTED);
  EXPECT_EQ(cpu_execute(machine, 100), 0);
  EXPECT_EQ(cpu.pc, 0x8001);
}

// EI behind a prefix is the plain EI after a 4-T-state prefix.
TEST(IndexPage, PrefixedEiAndDi) {
  load_code({0xDD, 0xFB, 0x00});  // EI, NOP
  // Budget 8 is exactly DD plus EI, so the slice ends before the NOP. The 8 in no_interrupt_at
  // marks the end of the whole prefixed EI, not the prefix's 4.
  EXPECT_EQ(cpu_execute(machine, 8), 0);
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.iff, IFF1_BIT | IFF2_BIT);
  EXPECT_EQ(cpu.no_interrupt_at, 8) << "no interrupt at the end of the EI";

  load_code({0xFD, 0xF3});
  cpu.iff = IFF1_BIT | IFF2_BIT | 0x02;
  // FD DI costs 8 and clears both flip-flops, leaving only the mode 1 field 0x02.
  run_expecting(8, 0x8002);
  EXPECT_EQ(cpu.iff, 0x02);
}

// ---------------------------------------------------------------------------------------------
// The bit page on (X+d): prefix, CB, d, then the opcode.

const CodeCase index_cb_cases[] = {
    {"RLC (IX+5)", {0xDD, 0xCB, 0x05, 0x06}, [] { cpu.ix = 0x9000; mem(0x9005) = 0x80; },
     [] { EXPECT_EQ(mem(0x9005), 0x01); EXPECT_EQ(f_reg(), 0x01); }, 23, 0x8004},
    {"RR (IY+3) takes the carry in", {0xFD, 0xCB, 0x03, 0x1E},
     [] { cpu.iy = 0x9000; mem(0x9003) = 0x01; cpu.af = 0x0001; },
     [] { EXPECT_EQ(mem(0x9003), 0x80); EXPECT_EQ(f_reg(), 0x81); }, 23, 0x8004},
    {"SRA (IX-1)", {0xDD, 0xCB, 0xFF, 0x2E}, [] { cpu.ix = 0x9001; mem(0x9000) = 0x81; },
     [] { EXPECT_EQ(mem(0x9000), 0xC0); EXPECT_EQ(f_reg(), 0x85); }, 23, 0x8004},
    {"SLL (IX-2) shifts a 1 in", {0xDD, 0xCB, 0xFE, 0x36}, [] { cpu.ix = 0x9002; mem(0x9000) = 0x80; },
     [] { EXPECT_EQ(mem(0x9000), 0x01); EXPECT_EQ(f_reg(), 0x01); }, 23, 0x8004},
    {"BIT 0,(IX+5) of 0x80", {0xDD, 0xCB, 0x05, 0x46},
     [] { cpu.ix = 0x9000; mem(0x9005) = 0x80; cpu.af = 0x0001; },
     [] { EXPECT_EQ(f_reg(), 0x55); EXPECT_EQ(mem(0x9005), 0x80); }, 20, 0x8004},
    {"BIT 0,(IX+10) shows the high byte of IX+d in 5 and 3", {0xDD, 0xCB, 0x10, 0x46},
     [] { cpu.ix = 0x67F0; mem(0x6800) = 0x01; },
     [] { EXPECT_EQ(f_reg(), 0x38); }, 20, 0x8004},
    {"BIT 7,(IX+5) of 0x80", {0xDD, 0xCB, 0x05, 0x7E},
     [] { cpu.ix = 0x9000; mem(0x9005) = 0x80; cpu.af = 0x0001; },
     [] { EXPECT_EQ(f_reg(), 0x91); }, 20, 0x8004},
    {"RES 0,(IY-1)", {0xFD, 0xCB, 0xFF, 0x86}, [] { cpu.iy = 0x9001; mem(0x9000) = 0xFF; cpu.af = 0x00A5; },
     [] { EXPECT_EQ(mem(0x9000), 0xFE); EXPECT_EQ(f_reg(), 0xA5); }, 23, 0x8004},
    {"SET 7,(IY+0)", {0xFD, 0xCB, 0x00, 0xFE}, [] { cpu.iy = 0x9000; },
     [] { EXPECT_EQ(mem(0x9000), 0x80); EXPECT_EQ(f_reg(), 0x00); }, 23, 0x8004},
    {"SET 0,(IX+1) at 0xFFFF lands on the ROM", {0xDD, 0xCB, 0x01, 0xC6}, [] { cpu.ix = 0xFFFF; },
     [] { EXPECT_EQ(mem(0x0000), 0x00); }, 23, 0x8004},
};

// Rotates, shifts, RES and SET cost 23 and BIT costs 20, and every form ends at 0x8004 because d
// comes before the opcode. In the BIT 0,(IX+10) case, IX + 0x10 = 0x6800, and F = 0x38 is H plus
// bits 5 and 3 of the high byte 0x68. SRA keeps the sign of 0x81 for 0xC0.
TEST(IndexCbPage, Forms) {
  for (const CodeCase& c : index_cb_cases) run_case(c);
}

// BIT n tests (X+d) whatever the low three bits say.
TEST(IndexCbPage, AllEightCopiesOfBitTestMemory) {
  for (unsigned op = 0x40; op < 0x80; ++op) {
    SCOPED_TRACE(testing::Message() << "DD CB 05 " << std::hex << op);
    const unsigned bit = (op >> 3) & 7;
    load_code({0xDD, 0xCB, 0x05, static_cast<uint8_t>(op)});
    fill_registers();
    cpu.af = 0x5A01;
    cpu.ix = 0x9000;
    mem(0x9005) = static_cast<uint8_t>(1u << bit);  // the bit tested is set, every other clear
    CpuState want = cpu;
    // Only the tested bit is set, so Z and P/V stay clear. F keeps its carry 0x01 and adds H 0x10,
    // and S 0x80 for bit 7 only. Bits 5 and 3 come from 0x90, the high byte of 0x9005, where both
    // are clear.
    want.af = bit == 7 ? 0x5A91 : 0x5A11;
    want.pc = 0x8004;
    run_expecting(20, 0x8004);
    // The whole register state must match, so no BIT form copies anything into the register named
    // by its low three bits.
    expect_same_registers(want, cpu);
    EXPECT_EQ(mem(0x9005), 1u << bit);
  }
}

// The rotates, shifts, RES and SET with a register field other than 6 work on (X+d) as the form
// with 6 does, and copy the result into that register too (the real H and L): same memory,
// same flags, same cost.
TEST(IndexCbPage, RegisterFormsAlsoCopyTheResult) {
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (unsigned op = 0; op < 256; ++op) {
      const unsigned z = op & 7;
      // Skips the BIT block and the z = 6 forms, which serve as the reference forms.
      if ((op >> 6) == 1 || z == 6) continue;
      SCOPED_TRACE(testing::Message() << std::hex << int(prefix) << " CB 05 " << op);
      // The form on (X+d) alone first, for the result to expect.
      load_code({prefix, 0xCB, 0x05, static_cast<uint8_t>((op & 0xF8) | 6)});
      fill_registers();
      cpu.af = 0x5A01;
      cpu.ix = cpu.iy = 0x9000;
      mem(0x9005) = 0x81;
      run_expecting(23, 0x8004);
      const uint8_t result = mem(0x9005);
      const CpuState want = cpu;

      load_code({prefix, 0xCB, 0x05, static_cast<uint8_t>(op)});
      fill_registers();
      cpu.af = 0x5A01;
      cpu.ix = cpu.iy = 0x9000;
      mem(0x9005) = 0x81;
      // Saved so that the copy into the register named by z can be undone before the full
      // comparison.
      const uint8_t register_before = reg8(machine, z);
      run_expecting(23, 0x8004);
      EXPECT_EQ(mem(0x9005), result);
      EXPECT_EQ(reg8(machine, z), result) << "the register takes the result";
      // Everything else as the form on (X+d) left it.
      set_reg8(machine, z, register_before);
      expect_same_registers(want, cpu);
      EXPECT_EQ(cpu.memptr, 0x9005);
    }
  }
}

// RLC of 0x81 is 0x03 with carry out, and F = 0x05 adds even parity for its two set bits. SET 7 of
// 0x01 gives 0x81 in the real H, so HL = 0x8134 and IY is untouched. SRL at 0x0100 leaves that
// byte as it was, yet A still takes the computed 0x01, and the shifted-out 1 sets carry for AF =
// 0x0101.
const CodeCase index_cb_copy_cases[] = {
    {"DD CB 01 00: RLC (IX+1) and B", {0xDD, 0xCB, 0x01, 0x00}, [] { cpu.ix = 0x9000; mem(0x9001) = 0x81; },
     [] { EXPECT_EQ(mem(0x9001), 0x03); EXPECT_EQ(hi(cpu.bc), 0x03); EXPECT_EQ(lo(cpu.af), 0x05); }, 23, 0x8004},
    {"FD CB FF FC: SET 7,(IY-1) and the real H", {0xFD, 0xCB, 0xFF, 0xFC},
     [] { cpu.iy = 0x9001; cpu.hl = 0x1234; mem(0x9000) = 0x01; },
     [] { EXPECT_EQ(mem(0x9000), 0x81); EXPECT_EQ(cpu.hl, 0x8134); EXPECT_EQ(cpu.iy, 0x9001); }, 23, 0x8004},
    {"DD CB 02 AD: RES 5,(IX+2) and the real L", {0xDD, 0xCB, 0x02, 0xAD},
     [] { cpu.ix = 0x9000; cpu.hl = 0x1234; mem(0x9002) = 0xFF; cpu.af = 0x00FF; },
     [] { EXPECT_EQ(mem(0x9002), 0xDF); EXPECT_EQ(cpu.hl, 0x12DF); EXPECT_EQ(lo(cpu.af), 0xFF); }, 23, 0x8004},
    {"DD CB 00 3F: SRL (IX+0) and A, on the ROM", {0xDD, 0xCB, 0x00, 0x3F}, [] { cpu.ix = 0x0100; mem(0x0100) = 0x03; },
     [] { EXPECT_EQ(mem(0x0100), 0x03); EXPECT_EQ(cpu.af, 0x0101); }, 23, 0x8004},
};

TEST(IndexCbPage, RegisterCopies) {
  for (const CodeCase& c : index_cb_copy_cases) run_case(c);
}

}  // namespace
