// The processor's constant tables: S/Z/parity flags (with bits 5 and 3 copied), DAA results and the T-state cost of every
// opcode on each instruction page. All are computed by rule at compile time.
#pragma once
#include <array>
#include <cstdint>

#include "cpu/cpu_state.h"

namespace tables_detail {

constexpr bool even_parity(unsigned x) {
  unsigned bits = 0;
  for (; x; x >>= 1) bits += x & 1;
  return (bits & 1) == 0;
}

// Sign, zero, and bits 5 and 3 copied from the value, as most results leave them.
constexpr std::array<uint8_t, 256> make_flags_sz() {
  std::array<uint8_t, 256> t{};
  for (unsigned x = 0; x < 256; ++x)
    t[x] = static_cast<uint8_t>((x & (FLAG_S | FLAGS_53)) | (x == 0 ? FLAG_Z : 0));
  return t;
}

constexpr std::array<uint8_t, 256> make_flags_szp() {
  std::array<uint8_t, 256> t = make_flags_sz();
  for (unsigned x = 0; x < 256; ++x)
    if (even_parity(x)) t[x] = static_cast<uint8_t>(t[x] | FLAG_PV);
  return t;
}

// Entry A + 256*C + 512*H + 1024*N holds the whole new af after DAA.
constexpr std::array<uint16_t, 2048> make_daa_table() {
  std::array<uint16_t, 2048> t{};
  for (unsigned index = 0; index < 2048; ++index) {
    const unsigned a = index & 0xFF;
    const bool c = index & 0x100, h = index & 0x200, n = index & 0x400;
    const unsigned low = a & 0x0F;
    unsigned correction = 0;
    bool new_c = c;
    if (h || low > 9) correction += 0x06;
    if (c || a > 0x99) {
      correction += 0x60;
      new_c = true;
    }
    unsigned result;
    bool new_h;
    if (!n) {
      result = (a + correction) & 0xFF;
      new_h = low > 9;
    } else {
      result = (a - correction) & 0xFF;
      new_h = h && low < 6;
    }
    unsigned f = (result & 0xA8) | (result == 0 ? FLAG_Z : 0) | (new_h ? FLAG_H : 0) |
                 (even_parity(result) ? FLAG_PV : 0) | (n ? FLAG_N : 0) | (new_c ? FLAG_C : 0);
    t[index] = static_cast<uint16_t>(result << 8 | f);
  }
  return t;
}

// Unprefixed page; conditional instructions carry their not-taken cost.
constexpr uint8_t main_cost(unsigned op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  switch (x) {
    case 0:
      switch (z) {
        case 0: return y == 0 || y == 1 ? 4 : y == 2 ? 8 : y == 3 ? 12 : 7;  // NOP, EX AF, DJNZ, JR, JR cc
        case 1: return q ? 11 : 10;                                         // ADD HL,rr / LD rr,nn
        case 2: return p < 2 ? 7 : p == 2 ? 16 : 13;                        // (BC)/(DE), (nn) HL, (nn) A
        case 3: return 6;                                                   // INC/DEC rr
        case 4:
        case 5: return y == 6 ? 11 : 4;                                     // INC/DEC r
        case 6: return y == 6 ? 10 : 7;                                     // LD r,n
        default: return 4;                                                  // rotates, DAA, CPL, SCF, CCF
      }
    case 1: return y == 6 && z == 6 ? 4 : (y == 6 || z == 6) ? 7 : 4;      // LD r,r'; HALT
    case 2: return z == 6 ? 7 : 4;                                          // ALU A,r
    default:
      switch (z) {
        case 0: return 5;                                                   // RET cc
        case 1: return !q ? 10 : p == 0 ? 10 : p == 3 ? 6 : 4;             // POP; RET, EXX, JP (HL), LD SP,HL
        case 2: return 10;                                                  // JP cc,nn
        case 3: {
          constexpr uint8_t cost[8] = {10, 0, 11, 11, 19, 4, 4, 4};        // JP, CB, OUT, IN, EX (SP), EX DE, DI, EI
          return cost[y];
        }
        case 4: return 10;                                                  // CALL cc,nn
        case 5: return !q ? 11 : p == 0 ? 17 : 0;                           // PUSH; CALL; DD/ED/FD
        case 6: return 7;                                                   // ALU A,n
        default: return 11;                                                 // RST
      }
  }
}

constexpr uint8_t cb_cost(unsigned op) {
  const unsigned x = op >> 6, z = op & 7;
  if (z != 6) return 8;
  return x == 1 ? 12 : 15;
}

// ED page, prefix included. A block instruction that goes round again adds 5 of its own; every
// second byte with no instruction of its own is two opcode fetches that do nothing.
constexpr uint8_t ed_cost(unsigned op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (x == 1) {
    switch (z) {
      case 0:                                       // IN r,(C); IN (C)
      case 1: return 12;                            // OUT (C),r; OUT (C),0
      case 2: return 15;                            // SBC/ADC HL,rr
      case 3: return 20;                            // LD (nn),rr / LD rr,(nn)
      case 4: return 8;                             // NEG
      case 5: return 14;                            // RETN, RETI
      case 6: return 8;                             // IM 0/1/2
      default: return y <= 3 ? 9 : y <= 5 ? 18 : 8; // LD I/R; RRD, RLD; nothing
    }
  }
  if (x == 2 && z <= 3 && y >= 4) return 16;  // block instructions
  return 8;
}

// DD and FD pages, prefix included: the prefix is an opcode fetch of 4 T-states before any
// instruction, so an instruction with no index form costs 4 more than its plain self. Before
// another prefix or ED the prefix does nothing else (4); the DDCB page has a table of its own.
constexpr uint8_t index_cost(unsigned op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  switch (op) {
    case 0x09: case 0x19: case 0x29: case 0x39: return 15;
    case 0x21: return 14;
    case 0x22: case 0x2A: return 20;
    case 0x23: case 0x2B: return 10;
    case 0x34: case 0x35: return 23;
    case 0x36: return 19;
    case 0x76: return 8;  // HALT
    case 0xCB: return 0;
    case 0xDD: case 0xED: case 0xFD: return 4;
    case 0xE1: return 14;
    case 0xE3: return 23;
    case 0xE5: return 15;
    case 0xE9: return 8;
    case 0xF9: return 10;
    default: break;
  }
  if ((x == 1 && (y == 6 || z == 6)) || (x == 2 && z == 6)) return 19;  // (X+d) loads, stores, ALU
  return static_cast<uint8_t>(4 + main_cost(op));
}

constexpr uint8_t index_cb_cost(unsigned op) { return (op >> 6) == 1 ? 20 : 23; }

template <uint8_t (*rule)(unsigned)>
constexpr std::array<uint8_t, 256> make_costs() {
  std::array<uint8_t, 256> t{};
  for (unsigned op = 0; op < 256; ++op) t[op] = rule(op);
  return t;
}

}  // namespace tables_detail

inline constexpr std::array<uint8_t, 256> flags_sz = tables_detail::make_flags_sz();
inline constexpr std::array<uint8_t, 256> flags_szp = tables_detail::make_flags_szp();
inline constexpr std::array<uint16_t, 2048> daa_table = tables_detail::make_daa_table();
inline constexpr std::array<uint8_t, 256> cycles_main = tables_detail::make_costs<tables_detail::main_cost>();
inline constexpr std::array<uint8_t, 256> cycles_cb = tables_detail::make_costs<tables_detail::cb_cost>();
inline constexpr std::array<uint8_t, 256> cycles_ed = tables_detail::make_costs<tables_detail::ed_cost>();
inline constexpr std::array<uint8_t, 256> cycles_index = tables_detail::make_costs<tables_detail::index_cost>();
inline constexpr std::array<uint8_t, 256> cycles_index_cb = tables_detail::make_costs<tables_detail::index_cb_cost>();

static_assert(flags_sz[0x00] == 0x40 && flags_sz[0x80] == 0x80 && flags_sz[0x7F] == 0x28 && flags_sz[0x10] == 0);
static_assert(flags_sz[0x28] == 0x28 && flags_sz[0xD7] == 0x80 && flags_sz[0xFF] == 0xA8);
static_assert(flags_szp[0x00] == 0x44 && flags_szp[0x01] == 0x00 && flags_szp[0x03] == 0x04);
static_assert(flags_szp[0x80] == 0x80 && flags_szp[0xFF] == 0xAC && flags_szp[0x28] == 0x2C);
static_assert(daa_table[0x000] == 0x0044 && daa_table[0x00A] == 0x1010 && daa_table[0x09A] == 0x0055);
static_assert(daa_table[0x099] == 0x998C && daa_table[0x100] == 0x6025 && daa_table[0x40F] == 0x090E);
static_assert(daa_table[0x605] == 0xFFBE);
static_assert(cycles_main[0x00] == 4 && cycles_main[0x7E] == 7 && cycles_main[0x34] == 11);
static_assert(cycles_main[0x22] == 16 && cycles_main[0xE3] == 19 && cycles_main[0xFF] == 11 && cycles_main[0x76] == 4);
static_assert(cycles_cb[0x46] == 12 && cycles_cb[0x86] == 15 && cycles_cb[0x00] == 8);
static_assert(cycles_ed[0x70] == 12 && cycles_ed[0x71] == 12 && cycles_ed[0xB0] == 16 && cycles_ed[0xA0] == 16);
static_assert(cycles_ed[0x00] == 8 && cycles_ed[0x4C] == 8 && cycles_ed[0x7D] == 14 && cycles_ed[0x7F] == 8 && cycles_ed[0xED] == 8);
static_assert(cycles_index[0x76] == 8 && cycles_index[0x26] == 11 && cycles_index[0x01] == 14 && cycles_index[0xCB] == 0);
static_assert(cycles_index[0x7E] == 19 && cycles_index[0x84] == 8 && cycles_index[0x00] == 8 && cycles_index[0xED] == 4);
static_assert(cycles_index_cb[0x46] == 20 && cycles_index_cb[0x06] == 23 && cycles_index_cb[0x00] == 23 && cycles_index_cb[0x47] == 20);
