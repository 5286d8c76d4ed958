// The processor's costs and DAA as the processor executes them: every unprefixed opcode against
// the documented Z80 counts, chosen instructions of the other pages and the taken branches
// against worked-out counts, and DAA after ADD and SUB over every pair of BCD operands.
#include <gtest/gtest.h>

#include "code_runner.h"
#include "cpu/cpu.h"

namespace {

// The documented T-states of every unprefixed opcode, conditionals at their not-taken count,
// prefixes at 0.
// clang-format off
constexpr uint8_t DOCUMENTED_MAIN_CYCLES[16][16] = {
    //         x0  x1  x2  x3  x4  x5  x6  x7  x8  x9  xA  xB  xC  xD  xE  xF
    /* 0x */ {  4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4 },
    /* 1x */ {  8, 10,  7,  6,  4,  4,  7,  4, 12, 11,  7,  6,  4,  4,  7,  4 },
    /* 2x */ {  7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4 },
    /* 3x */ {  7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4 },
    /* 4x */ {  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* 5x */ {  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* 6x */ {  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* 7x */ {  7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* 8x */ {  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* 9x */ {  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* Ax */ {  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* Bx */ {  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4 },
    /* Cx */ {  5, 10, 10, 10, 10, 11,  7, 11,  5, 10, 10,  0, 10, 17,  7, 11 },
    /* Dx */ {  5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11 },
    /* Ex */ {  5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11 },
    /* Fx */ {  5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11 },
};
// clang-format on


// T-states that one instruction takes: the code at 0x8000 run on a budget of 1, which the first
// instruction that costs anything uses up.
int measured_cost(const std::vector<uint8_t>& code, void (*setup)() = nullptr) {
  load_code(code);
  cpu.bc = 0x0001;  // a block instruction's last step
  cpu.de = 0x9100;
  cpu.hl = cpu.ix = cpu.iy = 0x9000;
  if (setup) setup();
  return 1 - cpu_execute(machine, 1);
}

// The flags under which a condition (NZ, Z, NC, C, PO, PE, P, M by its number) fails.
uint8_t failing_flags(unsigned condition) {
  constexpr uint8_t flag[8] = {FLAG_Z, FLAG_Z, FLAG_C, FLAG_C, FLAG_PV, FLAG_PV, FLAG_S, FLAG_S};
  return condition % 2 == 0 ? flag[condition] : 0;
}

}  // namespace

// Every unprefixed opcode but the prefixes, conditions failing. EI also lets the instruction
// after it run and has a case of its own below; HALT gives up whatever is left of any budget
// (the execution loop's tests).
TEST(CycleCosts, EveryUnprefixedOpcodeTakesItsDocumentedCount) {
  for (unsigned op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD || op == 0xFB || op == 0x76) continue;
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    uint8_t f = 0;
    if (x == 0 && z == 0 && y >= 4) f = failing_flags(y - 4);              // JR cc
    if (x == 3 && (z == 0 || z == 2 || z == 4)) f = failing_flags(y);      // RET cc, JP cc, CALL cc
    load_code({static_cast<uint8_t>(op), 0x00, 0x00});
    cpu.bc = 0x0100;  // DJNZ falls through
    cpu.hl = 0x9000;
    cpu.af = f;
    EXPECT_EQ(1 - cpu_execute(machine, 1), DOCUMENTED_MAIN_CYCLES[op >> 4][op & 15])
        << "opcode 0x" << std::hex << op;
  }
}

// Branches taken, and the prefixed pages, worked out from the documented counts; the forms on an
// index register's high or low byte cost 9.
TEST(CycleCosts, ChosenInstructionsOfEveryPage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    void (*setup)();
    int cost;
  };
  const Case cases[] = {
      {"DJNZ taken", {0x10, 0xFE}, [] { cpu.bc = 0x0200; }, 13},
      {"JR NZ taken", {0x20, 0x02}, [] { cpu.af = 0; }, 12},
      {"RET NZ taken", {0xC0}, [] { cpu.af = 0; }, 11},
      {"CALL NZ taken", {0xC4, 0x00, 0x90}, [] { cpu.af = 0; }, 17},
      {"JP Z taken", {0xCA, 0x00, 0x90}, [] { cpu.af = FLAG_Z; }, 10},
      {"EI", {0xFB, 0x00}, nullptr, 4},
      {"RLC B", {0xCB, 0x00}, nullptr, 8},
      {"BIT 7,A", {0xCB, 0x7F}, nullptr, 8},
      {"BIT 0,(HL)", {0xCB, 0x46}, nullptr, 12},
      {"SET 0,(HL)", {0xCB, 0xC6}, nullptr, 15},
      {"SLL (HL)", {0xCB, 0x36}, nullptr, 15},
      {"IN B,(C)", {0xED, 0x40}, nullptr, 12},
      {"OUT (C),0", {0xED, 0x71}, nullptr, 12},
      {"SBC HL,BC", {0xED, 0x42}, nullptr, 15},
      {"LD (nn),BC", {0xED, 0x43, 0x00, 0x90}, nullptr, 20},
      {"NEG", {0xED, 0x44}, nullptr, 8},
      {"RETN", {0xED, 0x45}, nullptr, 14},
      {"IM 1", {0xED, 0x56}, nullptr, 8},
      {"LD A,R", {0xED, 0x5F}, nullptr, 9},
      {"RRD", {0xED, 0x67}, nullptr, 18},
      {"LDI", {0xED, 0xA0}, nullptr, 16},
      {"LDIR, last step", {0xED, 0xB0}, nullptr, 16},
      {"LDIR, a step that goes round again", {0xED, 0xB0}, [] { cpu.bc = 2; }, 21},
      {"OTIR, a step that goes round again", {0xED, 0xB3}, [] { cpu.bc = 0x0200; }, 21},
      {"ED with no instruction", {0xED, 0x00}, nullptr, 8},
      {"ADD IX,BC", {0xDD, 0x09}, nullptr, 15},
      {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, nullptr, 14},
      {"LD (nn),IX", {0xDD, 0x22, 0x00, 0x90}, nullptr, 20},
      {"INC IX", {0xDD, 0x23}, nullptr, 10},
      {"INC IXH", {0xDD, 0x24}, nullptr, 8},
      {"LD IXL,n", {0xDD, 0x2E, 0x05}, nullptr, 11},
      {"INC (IX+d)", {0xDD, 0x34, 0x01}, nullptr, 23},
      {"LD (IX+d),n", {0xDD, 0x36, 0x01, 0x05}, nullptr, 19},
      {"LD B,(IX+d)", {0xDD, 0x46, 0x01}, nullptr, 19},
      {"LD B,IXH", {0xDD, 0x44}, nullptr, 8},
      {"ADD A,(IY+d)", {0xFD, 0x86, 0x01}, nullptr, 19},
      {"POP IY", {0xFD, 0xE1}, nullptr, 14},
      {"EX (SP),IY", {0xFD, 0xE3}, nullptr, 23},
      {"PUSH IY", {0xFD, 0xE5}, nullptr, 15},
      {"JP (IY)", {0xFD, 0xE9}, nullptr, 8},
      {"LD SP,IY", {0xFD, 0xF9}, nullptr, 10},
      {"RLC (IX+d)", {0xDD, 0xCB, 0x01, 0x06}, nullptr, 23},
      {"BIT 0,(IX+d)", {0xDD, 0xCB, 0x01, 0x46}, nullptr, 20},
      {"SET 0,(IY+d),B", {0xFD, 0xCB, 0x01, 0xC0}, nullptr, 23},
      {"BIT 7,(IY+d)", {0xFD, 0xCB, 0x01, 0x7F}, nullptr, 20},
  };
  for (const Case& c : cases) EXPECT_EQ(measured_cost(c.code, c.setup), c.cost) << c.name;
}

// ADD or SUB of two packed BCD bytes followed by DAA (0x27), run as code, gives the decimal
// result and its carry, for every pair of operands.
TEST(Daa, CorrectsEveryBcdAdditionAndSubtraction) {
  auto bcd = [](unsigned n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); };
  load_code({0xC6, 0x00, 0x27, 0x00, 0xD6, 0x00, 0x27});  // ADD A,n; DAA; NOP; SUB n; DAA
  for (unsigned a = 0; a < 100; ++a) {
    for (unsigned b = 0; b < 100; ++b) {
      machine.memory[CODE_START + 1] = machine.memory[CODE_START + 5] = bcd(b);

      cpu.af = static_cast<uint16_t>(bcd(a) << 8);
      cpu.pc = CODE_START;
      ASSERT_EQ(cpu_execute(machine, 11), 0);
      ASSERT_EQ(reg_a(machine), bcd((a + b) % 100)) << a << "+" << b;
      ASSERT_EQ(carry(machine), a + b >= 100 ? 1 : 0) << a << "+" << b;

      cpu.af = static_cast<uint16_t>(bcd(a) << 8);
      cpu.pc = CODE_START + 4;
      ASSERT_EQ(cpu_execute(machine, 11), 0);
      ASSERT_EQ(reg_a(machine), bcd((a + 100 - b) % 100)) << a << "-" << b;
      ASSERT_EQ(carry(machine), a < b ? 1 : 0) << a << "-" << b;
    }
  }
}
