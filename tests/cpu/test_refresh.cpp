// The refresh register R: its low seven bits count opcode fetches across every page and prefix
// chain, the interrupt acknowledge and the NOPs of a HALT; bit 7 only changes by LD R,A; LD A,R
// shows the count.
#include "cpu/code_runner.h"
#include "machine/scheduler.h"

namespace {

uint8_t& mem(uint16_t address) { return machine.memory[address]; }

const CodeCase fetch_cases[] = {
    // One fetch per unprefixed instruction, however many operand bytes follow.
    {"NOP", {0x00}, [] {}, [] { EXPECT_EQ(cpu.r, 0x01); }, 4, 0x8001},
    {"LD A,n", {0x3E, 0x55}, [] {}, [] { EXPECT_EQ(cpu.r, 0x01); }, 7, 0x8002},
    {"CALL nn", {0xCD, 0x00, 0x90}, [] {}, [] { EXPECT_EQ(cpu.r, 0x01); }, 17, 0x9000},
    // Two for a CB, ED, DD or FD instruction; the DDCB forms' displacement and opcode are not
    // fetched as opcodes.
    {"RLC B", {0xCB, 0x00}, [] {}, [] { EXPECT_EQ(cpu.r, 0x02); }, 8, 0x8002},
    {"NEG", {0xED, 0x44}, [] {}, [] { EXPECT_EQ(cpu.r, 0x02); }, 8, 0x8002},
    {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, [] {}, [] { EXPECT_EQ(cpu.r, 0x02); }, 14, 0x8004},
    {"BIT 0,(IY+1)", {0xFD, 0xCB, 0x01, 0x46}, [] {}, [] { EXPECT_EQ(cpu.r, 0x02); }, 20, 0x8004},
    {"SET 1,(IX+2)", {0xDD, 0xCB, 0x02, 0xCE}, [] { cpu.ix = 0x9000; }, [] { EXPECT_EQ(cpu.r, 0x02); }, 23, 0x8004},
    // One more for each prefix that a later one overrides or that an ED instruction follows.
    {"DD DD LD IX,nn", {0xDD, 0xDD, 0x21, 0x34, 0x12}, [] {}, [] { EXPECT_EQ(cpu.r, 0x03); }, 18, 0x8005},
    {"DD FD DD LD IX,nn", {0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12}, [] {},
     [] { EXPECT_EQ(cpu.r, 0x04); EXPECT_EQ(cpu.ix, 0x1234); }, 22, 0x8006},
    {"DD ED 44: the prefix, then NEG", {0xDD, 0xED, 0x44}, [] {}, [] { EXPECT_EQ(cpu.r, 0x03); }, 12, 0x8003},
    // An ED byte with no instruction is two fetches, ED ED among them.
    {"ED 00", {0xED, 0x00}, [] {}, [] { EXPECT_EQ(cpu.r, 0x02); }, 8, 0x8002},
    {"ED ED, then NEG", {0xED, 0xED, 0xED, 0x44}, [] {}, [] { EXPECT_EQ(cpu.r, 0x04); }, 16, 0x8004},
    // A repeating block instruction fetches its two bytes again for every step.
    {"LDIR of three bytes", {0xED, 0xB0}, [] { cpu.hl = 0x9000; cpu.de = 0xA000; cpu.bc = 3; },
     [] { EXPECT_EQ(cpu.r, 0x06); }, 58, 0x8002},
    {"CPIR matching at the second byte", {0xED, 0xB1}, [] { cpu.af = 0x4200; cpu.hl = 0x9000; cpu.bc = 10; mem(0x9001) = 0x42; },
     [] { EXPECT_EQ(cpu.r, 0x04); }, 37, 0x8002},

    // The low seven bits wrap; bit 7 stays.
    {"0x7F wraps to 0x00", {0x00}, [] { cpu.r = 0x7F; }, [] { EXPECT_EQ(cpu.r, 0x00); }, 4, 0x8001},
    {"0xFF wraps to 0x80", {0x00}, [] { cpu.r = 0xFF; }, [] { EXPECT_EQ(cpu.r, 0x80); }, 4, 0x8001},
    {"0xFE past two prefixes", {0xDD, 0x21, 0x00, 0x00}, [] { cpu.r = 0xFE; }, [] { EXPECT_EQ(cpu.r, 0x80); }, 14, 0x8004},

    // LD R,A loads all eight bits, its own fetches overwritten; counting goes on from there.
    {"LD R,A", {0xED, 0x4F}, [] { cpu.af = 0x8000; cpu.r = 0x12; },
     [] { EXPECT_EQ(cpu.r, 0x80); EXPECT_EQ(cpu.af, 0x8000); }, 9, 0x8002},
    {"LD R,A then NOP", {0xED, 0x4F, 0x00}, [] { cpu.af = 0x7F00; cpu.r = 0x12; },
     [] { EXPECT_EQ(cpu.r, 0x00); }, 13, 0x8003},
    {"NOP then LD R,A", {0x00, 0xED, 0x4F}, [] { cpu.af = 0x3300; }, [] { EXPECT_EQ(cpu.r, 0x33); }, 13, 0x8003},

    // LD A,R: A = R after the instruction's own two fetches; S, Z, 5 and 3 from it, P/V from
    // IFF2, the carry kept.
    {"LD A,R from 0x10 with IFF2 and the carry", {0xED, 0x5F}, [] { cpu.r = 0x10; cpu.iff = IFF2_BIT; cpu.af = 0x0001; },
     [] { EXPECT_EQ(cpu.af, 0x1205); EXPECT_EQ(cpu.r, 0x12); }, 9, 0x8002},
    {"LD A,R keeps bit 7 across the wrap", {0xED, 0x5F}, [] { cpu.r = 0xFF; cpu.af = 0x00FF; },
     [] { EXPECT_EQ(cpu.af, 0x8181); }, 9, 0x8002},
    {"LD A,R of 0x28", {0xED, 0x5F}, [] { cpu.r = 0x26; }, [] { EXPECT_EQ(cpu.af, 0x2828); }, 9, 0x8002},
    {"LD A,R of 0 sets Z", {0xED, 0x5F}, [] { cpu.r = 0x7E; }, [] { EXPECT_EQ(cpu.af, 0x0040); }, 9, 0x8002},
    {"LD A,R counts what ran before it", {0x00, 0xCB, 0x00, 0xED, 0x5F}, [] {},
     [] { EXPECT_EQ(cpu.af, 0x0500); }, 21, 0x8005},
};

TEST(RefreshRegister, CountsOpcodeFetches) {
  for (const CodeCase& c : fetch_cases) run_case(c);
}

// The count does not depend on where the budget cuts a repeating instruction: each resumption
// fetches the instruction again, as the chip does for each step.
TEST(RefreshRegister, SuspendedBlockCopyCountsEveryStep) {
  load_code({0xED, 0xB0, 0xED, 0x5F});  // LDIR; LD A,R
  cpu.hl = 0x9000;
  cpu.de = 0xA000;
  cpu.bc = 5;
  EXPECT_EQ(cpu_execute(machine, 50), -13);  // three steps
  EXPECT_EQ(cpu.r, 6);
  EXPECT_EQ(cpu_execute(machine, 1), -20);  // a fourth
  EXPECT_EQ(cpu.r, 8);
  EXPECT_EQ(cpu_execute(machine, 16 + 9), 0);  // the last, then LD A,R
  EXPECT_EQ(cpu.r, 12);
  EXPECT_EQ(cpu.af >> 8, 12);
}

// An accepted interrupt is one more fetch; a refused one is none, even when it ends a HALT.
TEST(RefreshRegister, InterruptAcknowledgeCountsOne) {
  load_code({});
  cpu.r = 0x85;
  cpu.iff = IFF1_BIT | IFF2_BIT | 0x02;
  cpu_interrupt(machine, 0xFF);
  EXPECT_EQ(cpu.r, 0x86);
  cpu_interrupt(machine, 0xFF);  // now disabled: refused
  EXPECT_EQ(cpu.r, 0x86);
  cpu_interrupt(machine, VECTOR_NMI);
  EXPECT_EQ(cpu.r, 0x87);

  load_code({0x76});  // HALT, interrupts off
  EXPECT_EQ(cpu_execute(machine, 4), 0);
  EXPECT_EQ(cpu.r, 1);
  cpu_interrupt(machine, 0xFF);
  EXPECT_FALSE(cpu.iff & HALTED);
  EXPECT_EQ(cpu.r, 1);
}

// A halted chip keeps fetching (and ignoring) an opcode every 4 T-states, so R goes on counting
// at that rate, whatever the slices the budget comes in.
TEST(RefreshRegister, HaltCountsAsItRepeatsNops) {
  load_code({0x76});
  EXPECT_EQ(cpu_execute(machine, 100), 0);
  EXPECT_EQ(cpu.r, 25);  // the HALT itself and 24 more
  EXPECT_EQ(cpu_execute(machine, 100), 0);
  EXPECT_EQ(cpu.r, 50);
  EXPECT_EQ(cpu_execute(machine, 102), -2);
  EXPECT_EQ(cpu.r, 76) << "a fetch begun before the slice ends counts, and runs over it";
  EXPECT_EQ(cpu_execute(machine, 3), -1);
  EXPECT_EQ(cpu.r, 77) << "a slice shorter than the HALT: just the HALT";

  // EI then HALT: one fetch each, then the halted ones.
  load_code({0xFB, 0x76});
  EXPECT_EQ(cpu_execute(machine, 100), 0);
  EXPECT_EQ(cpu.r, 25);

  // A whole frame halted with interrupts off: 69888 / 4 = 17472 fetches, 64 in seven bits.
  load_code({0x76});
  cpu.r = 0x80;
  run_frames(machine, 1);
  EXPECT_EQ(cpu.r, 0x80 | 64);
}

// A block decrypted with keys read by LD A,R after R was seeded with LD R,A, as tape protection
// schemes do. R after LD R,A is 0x80; LD HL,nn and LD B,n take it to 0x82; each pass of the loop
// is 6 fetches (LD A,R two, then XOR, LD, INC, DJNZ), and LD A,R reads it after its own two:
// keys 0x84, 0x8A, 0x90, 0x96.
TEST(RefreshRegister, LdARDecryptionLoop) {
  load_code({
      0x3E, 0x80,        // LD A,0x80
      0xED, 0x4F,        // LD R,A
      0x21, 0x00, 0x90,  // LD HL,0x9000
      0x06, 0x04,        // LD B,4
      0xED, 0x5F,        // loop: LD A,R
      0xAE,              // XOR (HL)
      0x77,              // LD (HL),A
      0x23,              // INC HL
      0x10, 0xF9,        // DJNZ loop
      0x76,              // HALT
  });
  // "TOLL" XORed with the keys.
  const uint8_t encrypted[4] = {0x54 ^ 0x84, 0x4F ^ 0x8A, 0x4C ^ 0x90, 0x4C ^ 0x96};
  for (int k = 0; k < 4; ++k) mem(static_cast<uint16_t>(0x9000 + k)) = encrypted[k];
  cpu_execute(machine, 1000);
  ASSERT_TRUE(cpu.iff & HALTED);
  EXPECT_EQ(mem(0x9000), 'T');
  EXPECT_EQ(mem(0x9001), 'O');
  EXPECT_EQ(mem(0x9002), 'L');
  EXPECT_EQ(mem(0x9003), 'L');
}

}  // namespace
