// The processor's constant tables: the main cycle table against the documented Z80 counts, the
// other pages' costs, DAA against decimal arithmetic, and sample flag entries.
#include <gtest/gtest.h>

#include <set>

#include "code_runner.h"
#include "cpu/tables.h"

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

}  // namespace

TEST(CycleTables, MainTableMatchesTheDocumentedCounts) {
  for (unsigned op = 0; op < 256; ++op)
    EXPECT_EQ(+cycles_main[op], +DOCUMENTED_MAIN_CYCLES[op >> 4][op & 15]) << "opcode 0x" << std::hex << op;
}

TEST(CycleTables, CbTable) {
  for (unsigned op = 0; op < 256; ++op) {
    const int want = (op & 7) != 6 ? 8 : (op >> 6) == 1 ? 12 : 15;
    EXPECT_EQ(+cycles_cb[op], want) << "CB 0x" << std::hex << op;
  }
}

// Every ED instruction is charged by the table, the block ones their 16 T-states of a step that
// does not go round again; a second byte with no instruction is 8 T-states of nothing.
TEST(CycleTables, EdTable) {
  const std::set<unsigned> twelve = {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78,
                                     0x41, 0x49, 0x51, 0x59, 0x61, 0x69, 0x71, 0x79};
  const std::set<unsigned> fifteen = {0x42, 0x52, 0x62, 0x72, 0x4A, 0x5A, 0x6A, 0x7A};
  const std::set<unsigned> twenty = {0x43, 0x53, 0x63, 0x73, 0x4B, 0x5B, 0x6B, 0x7B};
  const std::set<unsigned> fourteen = {0x45, 0x4D, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D};
  const std::set<unsigned> nine = {0x47, 0x4F, 0x57, 0x5F};
  for (unsigned op = 0; op < 256; ++op) {
    int want = 8;  // NEG, IM and their copies, and every byte with no instruction
    if (twelve.count(op)) want = 12;
    if (fifteen.count(op)) want = 15;
    if (twenty.count(op)) want = 20;
    if (fourteen.count(op)) want = 14;
    if (nine.count(op)) want = 9;
    if (op == 0x67 || op == 0x6F) want = 18;
    if ((op & 0xE4) == 0xA0) want = 16;  // A0-A3, A8-AB, B0-B3, B8-BB
    EXPECT_EQ(+cycles_ed[op], want) << "ED 0x" << std::hex << op;
  }
}

TEST(CycleTables, IndexTables) {
  const std::set<unsigned> nine = {0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x44, 0x45, 0x4C, 0x4D, 0x54, 0x55,
                                   0x5C, 0x5D, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x67, 0x68, 0x69, 0x6A,
                                   0x6B, 0x6C, 0x6D, 0x6F, 0x7C, 0x7D, 0x84, 0x85, 0x8C, 0x8D, 0x94, 0x95,
                                   0x9C, 0x9D, 0xA4, 0xA5, 0xAC, 0xAD, 0xB4, 0xB5, 0xBC, 0xBD};
  const std::set<unsigned> nineteen = {0x36, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x70, 0x71, 0x72,
                                       0x73, 0x74, 0x75, 0x76, 0x77, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE,
                                       0xB6, 0xBE};
  for (unsigned op = 0; op < 256; ++op) {
    int want = 0;
    if (nine.count(op)) want = 9;
    if (nineteen.count(op)) want = 19;
    switch (op) {
      case 0x09: case 0x19: case 0x29: case 0x39: case 0xE5: want = 15; break;
      case 0x21: case 0xE1: want = 14; break;
      case 0x22: case 0x2A: want = 20; break;
      case 0x23: case 0x2B: case 0xF9: want = 10; break;
      case 0x34: case 0x35: case 0xE3: want = 23; break;
      case 0xE9: want = 8; break;
      default: break;
    }
    EXPECT_EQ(+cycles_index[op], want) << "DD 0x" << std::hex << op;
  }
  for (unsigned op = 0; op < 256; ++op) {
    const int want = (op >> 6) == 1 ? 20 : 23;  // every form works on (X+d)
    EXPECT_EQ(+cycles_index_cb[op], want) << "DD CB d 0x" << std::hex << op;
  }
}

TEST(FlagTables, SampleEntries) {
  // Sign, zero and bits 5 and 3 of the value; parity on top in flags_szp.
  const std::pair<unsigned, uint8_t> sz[] = {{0x00, 0x40}, {0x01, 0x00}, {0x7F, 0x28}, {0x80, 0x80},
                                             {0xFF, 0xA8}, {0x08, 0x08}, {0x20, 0x20}, {0xD7, 0x80}};
  for (const auto& [x, f] : sz) EXPECT_EQ(+flags_sz[x], +f) << std::hex << x;
  const std::pair<unsigned, uint8_t> szp[] = {{0x00, 0x44}, {0x01, 0x00}, {0x03, 0x04}, {0x80, 0x80},
                                              {0xFF, 0xAC}, {0x28, 0x2C}, {0x7F, 0x28}, {0xC3, 0x84}};
  for (const auto& [x, f] : szp) EXPECT_EQ(+flags_szp[x], +f) << std::hex << x;
}

TEST(DaaTable, SampleEntries) {
  const std::pair<unsigned, uint16_t> samples[] = {{0x000, 0x0044}, {0x00A, 0x1010}, {0x09A, 0x0055},
                                                   {0x099, 0x998C}, {0x100, 0x6025}, {0x40F, 0x090E},
                                                   {0x605, 0xFFBE}};
  for (const auto& [index, af] : samples) EXPECT_EQ(daa_table[index], af) << std::hex << index;
}

// ADD or SUB of two packed BCD bytes followed by DAA gives the decimal result and its carry, for
// every pair of operands.
TEST(DaaTable, CorrectsEveryBcdAdditionAndSubtraction) {
  auto bcd = [](unsigned n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); };
  clear_machine();
  for (unsigned a = 0; a < 100; ++a) {
    for (unsigned b = 0; b < 100; ++b) {
      cpu.af = static_cast<uint16_t>(bcd(a) << 8);
      alu_add(machine, bcd(b));
      cpu.af = daa_table[reg_a(machine) | (reg_f(machine) & FLAG_C) << 8 | (reg_f(machine) & FLAG_H) << 5 | (reg_f(machine) & FLAG_N) << 9];
      ASSERT_EQ(reg_a(machine), bcd((a + b) % 100)) << a << "+" << b;
      ASSERT_EQ(carry(machine), a + b >= 100 ? 1 : 0) << a << "+" << b;

      cpu.af = static_cast<uint16_t>(bcd(a) << 8);
      alu_sub(machine, bcd(b));
      cpu.af = daa_table[reg_a(machine) | (reg_f(machine) & FLAG_C) << 8 | (reg_f(machine) & FLAG_H) << 5 | (reg_f(machine) & FLAG_N) << 9];
      ASSERT_EQ(reg_a(machine), bcd((a + 100 - b) % 100)) << a << "-" << b;
      ASSERT_EQ(carry(machine), a < b ? 1 : 0) << a << "-" << b;
    }
  }
}
