// The Z80's ED page: port I/O through C, 16-bit arithmetic with carry and absolute loads, NEG,
// interrupt returns and modes, I and R, RRD/RLD; the block instructions have a file of their own.
// Built into the main page's loop (unprefixed.cpp) rather than called, as the CB page is: the
// ROM's arithmetic and many programs' inner loops use SBC HL and the absolute loads.
#pragma once
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "machine/ports.h"

namespace ed_page {

// LD A,I and LD A,R: IFF2 shows in P/V, the carry survives, the rest comes from A.
inline void load_a_flags(Machine& m, uint8_t v) {
  set_a(m, v);
  set_f(m, flags_sz[v] | (m.cpu.iff & IFF2_BIT ? FLAG_PV : 0) | carry(m));
}

}  // namespace ed_page

// One ED instruction, its prefix fetched.
template <bool CONTENDED>
[[gnu::always_inline]] inline void ed_instruction(Machine& m) {
  using ed_page::load_a_flags;
  const uint8_t op = bus_fetch_opcode<CONTENDED>(m);
  const unsigned y = (op >> 3) & 7, p = y >> 1;

  switch (op) {
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
      // IN r,(C); at 0x70 only the flags take the byte
      m.cpu.memptr = static_cast<uint16_t>(m.cpu.bc + 1);  // before IN B or IN C changes the port
      const uint8_t v = bus_in<CONTENDED>(m, m.cpu.bc);
      if (y != 6) set_reg8(m, y, v);
      set_f(m, flags_szp[v] | carry(m));
      break;
    }
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x71: case 0x79:
      // OUT (C),r; at 0x71 the chip puts 0 on the data bus
      bus_out<CONTENDED>(m, m.cpu.bc, y == 6 ? 0 : reg8(m, y));
      m.cpu.memptr = static_cast<uint16_t>(m.cpu.bc + 1);
      break;
    case 0x42: case 0x52: case 0x62: case 0x72:  // SBC HL,rr
      bus_ir<CONTENDED>(m, 7);
      alu_sbc16(m, pair_ref(m, p));
      break;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A:  // ADC HL,rr
      bus_ir<CONTENDED>(m, 7);
      alu_adc16(m, pair_ref(m, p));
      break;
    case 0x43: case 0x53: case 0x63: case 0x73: {  // LD (nn),rr
      const uint16_t nn = fetch_word<CONTENDED>(m);
      bus_write<CONTENDED>(m, nn, lo(pair_ref(m, p)));
      m.cpu.memptr = static_cast<uint16_t>(nn + 1);
      bus_write<CONTENDED>(m, m.cpu.memptr, hi(pair_ref(m, p)));
      break;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {  // LD rr,(nn)
      const uint16_t nn = fetch_word<CONTENDED>(m);
      const uint8_t low = bus_read<CONTENDED>(m, nn);
      m.cpu.memptr = static_cast<uint16_t>(nn + 1);
      pair_ref(m, p) = static_cast<uint16_t>(low | bus_read<CONTENDED>(m, m.cpu.memptr) << 8);
      break;
    }
    case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C: {
      // NEG is 0 - A, at all eight places
      const uint8_t v = reg_a(m);
      set_a(m, 0);
      alu_sub(m, v);
      break;
    }
    case 0x45: case 0x4D: case 0x55: case 0x5D: case 0x65: case 0x6D: case 0x75: case 0x7D:
      // RETN, RETI and their copies: IFF1 takes IFF2's value back
      m.cpu.iff = static_cast<uint8_t>((m.cpu.iff & ~IFF1_BIT) | ((m.cpu.iff & IFF2_BIT) ? IFF1_BIT : 0));
      m.cpu.pc = m.cpu.memptr = cpu_pop<CONTENDED>(m);
      break;
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x76: case 0x7E: {
      // IM 0, 0, 1, 2 by bits 4-3 of the opcode (the copies at 0x4E and 0x6E set mode 0 too)
      constexpr uint8_t MODE_BITS[4] = {0x00, 0x00, 0x02, 0x04};
      m.cpu.iff = static_cast<uint8_t>((m.cpu.iff & ~IM_BITS) | MODE_BITS[y & 3]);
      break;
    }
    case 0x47:  // LD I,A (each of the four with one internal T-state, the refresh address on the bus)
      bus_ir<CONTENDED>(m, 1);
      m.cpu.i = reg_a(m);
      break;
    case 0x4F:  // LD R,A: all eight bits, after this instruction's own fetches have counted
      bus_ir<CONTENDED>(m, 1);
      m.cpu.r = reg_a(m);
      m.cpu.r_fetches = 0;
      break;
    case 0x57:  // LD A,I
      bus_ir<CONTENDED>(m, 1);
      load_a_flags(m, m.cpu.i);
      break;
    case 0x5F:  // LD A,R: R as counted, this instruction's two fetches included
      bus_ir<CONTENDED>(m, 1);
      refresh_sync(m);
      load_a_flags(m, m.cpu.r);
      break;
    case 0x67: {  // RRD: A's low nibble -> (HL) high, (HL) high -> (HL) low, (HL) low -> A
      const uint8_t held = bus_read<CONTENDED>(m, m.cpu.hl), a = reg_a(m);
      bus_idle<CONTENDED>(m, m.cpu.hl, 4);
      bus_write<CONTENDED>(m, m.cpu.hl, static_cast<uint8_t>(a << 4 | held >> 4));
      const uint8_t new_a = static_cast<uint8_t>((a & 0xF0) | (held & 0x0F));
      set_a(m, new_a);
      set_f(m, flags_szp[new_a] | carry(m));
      m.cpu.memptr = static_cast<uint16_t>(m.cpu.hl + 1);
      break;
    }
    case 0x6F: {  // RLD: the same the other way round
      const uint8_t held = bus_read<CONTENDED>(m, m.cpu.hl), a = reg_a(m);
      bus_idle<CONTENDED>(m, m.cpu.hl, 4);
      bus_write<CONTENDED>(m, m.cpu.hl, static_cast<uint8_t>(held << 4 | (a & 0x0F)));
      const uint8_t new_a = static_cast<uint8_t>((a & 0xF0) | held >> 4);
      set_a(m, new_a);
      set_f(m, flags_szp[new_a] | carry(m));
      m.cpu.memptr = static_cast<uint16_t>(m.cpu.hl + 1);
      break;
    }
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA8: case 0xA9: case 0xAA: case 0xAB:
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB8: case 0xB9: case 0xBA: case 0xBB:
      ed_block_execute<CONTENDED>(m, op);
      break;
    default:  // every other second byte, ED and the other prefixes among them: two fetches, nothing done
      break;
  }
}
