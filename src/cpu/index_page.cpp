// The Z80's DD and FD pages (IX and IY in place of HL, their halves in place of H and L) and the
// DDCB/FDCB bit page on (IX+d) and (IY+d). One body serves both index registers.
#include "cpu/alu.h"
#include "cpu/cpu.h"

namespace {

// Opcode fields: y = bits 5-3, z = bits 2-0.
constexpr unsigned field_y(uint8_t op) { return (op >> 3) & 7; }
constexpr unsigned field_z(uint8_t op) { return op & 7; }

// Register operands by number (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A) with H and L replaced by the
// index register's high and low bytes, as in the undocumented register forms.
uint8_t index_reg8(Machine& m, unsigned n, uint16_t x) {
  if (n == 4) return hi(x);
  if (n == 5) return lo(x);
  return reg8(m, n);
}

void set_index_reg8(Machine& m, unsigned n, uint16_t& x, uint8_t v) {
  if (n == 4)
    set_hi(x, v);
  else if (n == 5)
    set_lo(x, v);
  else
    set_reg8(m, n, v);
}

// The operand (X+d) of the plain indexed forms: the displacement read, then five internal
// T-states with its address on the bus while the chip adds it.
template <bool CONTENDED>
uint16_t indexed_address(Machine& m, uint16_t x) {
  const uint16_t address = fetch_displaced<CONTENDED>(m, x);
  bus_idle<CONTENDED>(m, static_cast<uint16_t>(m.cpu.pc - 1), 5);
  return address;
}

// The bit page on (X+d). The displacement comes before the opcode, so all four bytes are read
// before anything happens. Every form works on (X+d): BIT tests it whatever register the opcode
// names, and the rotates, shifts, RES and SET write the result back and also copy it into the
// register the opcode names (the real H and L, not X's halves), unless that is 6.
template <bool CONTENDED>
[[gnu::always_inline]] inline void index_cb_execute(Machine& m, uint16_t x) {
  // The fourth byte is an ordinary read, not an opcode fetch, followed by two internal T-states;
  // then the byte at X+d is read, with one internal T-state after it.
  const uint16_t address = fetch_displaced<CONTENDED>(m, x);
  const uint8_t op = fetch_byte<CONTENDED>(m);
  bus_idle<CONTENDED>(m, static_cast<uint16_t>(m.cpu.pc - 1), 2);
  const unsigned group = op >> 6, y = (op >> 3) & 7, z = op & 7;

  const uint8_t v = bus_read<CONTENDED>(m, address);
  bus_idle<CONTENDED>(m, address, 1);
  uint8_t res;
  switch (group) {
    case 0: {  // rotates and shifts, SLL included
      uint8_t k;
      res = rot_apply(m, y, v, k);
      rot_flags(m, res, k);
      break;
    }
    case 1:  // BIT y: bits 5 and 3 show the address X+d
      bit_test(m, y, v, hi(address));
      return;
    case 2: res = static_cast<uint8_t>(v & ~(1u << y)); break;  // RES
    default: res = static_cast<uint8_t>(v | (1u << y)); break;  // SET
  }
  bus_write<CONTENDED>(m, address, res);
  if (z != 6) set_reg8(m, z, res);
}

// One instruction after a DD or FD prefix, with x the index register it selects. The prefix has
// cost its opcode fetch (4 T-states); the second byte is an opcode fetch too. Opcodes that have
// no index form run as their unprefixed selves, on HL, after it. Before another DD or FD, or
// before ED, the prefix does nothing more: the next byte starts afresh (the last prefix of a
// chain decides; ED runs as it stands, on HL), with no interrupt accepted in between.
template <bool CONTENDED>
[[gnu::always_inline]] inline void index_execute(Machine& m, uint16_t& x) {
  const int32_t before = m.cpu.t;
  const uint8_t op = bus_fetch_opcode<CONTENDED>(m);

  switch (op) {
    case 0xDD: case 0xFD: case 0xED:
      // The byte is fetched again as an opcode of its own, with the same bus cycle.
      --m.cpu.pc;
      --m.cpu.r_fetches;
      m.cpu.t = m.cpu.no_interrupt_at = before;
      return;
    case 0x09: case 0x19: case 0x29: case 0x39: {  // ADD X,rr; ADD X,X doubles it
      const uint16_t rr = op == 0x09 ? m.cpu.bc : op == 0x19 ? m.cpu.de : op == 0x29 ? x : m.cpu.sp;
      bus_ir<CONTENDED>(m, 7);
      x = alu_add16(m, x, rr);
      break;
    }
    case 0x21:  // LD X,nn
      x = fetch_word<CONTENDED>(m);
      break;
    case 0x22: {  // LD (nn),X
      const uint16_t nn = fetch_word<CONTENDED>(m);
      bus_write<CONTENDED>(m, nn, lo(x));
      m.cpu.memptr = static_cast<uint16_t>(nn + 1);
      bus_write<CONTENDED>(m, m.cpu.memptr, hi(x));
      break;
    }
    case 0x2A: {  // LD X,(nn)
      const uint16_t nn = fetch_word<CONTENDED>(m);
      const uint8_t low = bus_read<CONTENDED>(m, nn);
      m.cpu.memptr = static_cast<uint16_t>(nn + 1);
      x = static_cast<uint16_t>(low | bus_read<CONTENDED>(m, m.cpu.memptr) << 8);
      break;
    }
    case 0x23:  // INC X
      bus_ir<CONTENDED>(m, 2);
      ++x;
      break;
    case 0x2B:  // DEC X
      bus_ir<CONTENDED>(m, 2);
      --x;
      break;
    case 0x24: case 0x2C:  // INC Xh, INC Xl
      set_index_reg8(m, field_y(op), x, alu_inc(m, index_reg8(m, field_y(op), x)));
      break;
    case 0x25: case 0x2D:  // DEC Xh, DEC Xl
      set_index_reg8(m, field_y(op), x, alu_dec(m, index_reg8(m, field_y(op), x)));
      break;
    case 0x26: case 0x2E:  // LD Xh,n; LD Xl,n
      set_index_reg8(m, field_y(op), x, fetch_byte<CONTENDED>(m));
      break;
    case 0x34: {  // INC (X+d)
      const uint16_t address = indexed_address<CONTENDED>(m, x);
      const uint8_t v = bus_read<CONTENDED>(m, address);
      bus_idle<CONTENDED>(m, address, 1);
      bus_write<CONTENDED>(m, address, alu_inc(m, v));
      break;
    }
    case 0x35: {  // DEC (X+d)
      const uint16_t address = indexed_address<CONTENDED>(m, x);
      const uint8_t v = bus_read<CONTENDED>(m, address);
      bus_idle<CONTENDED>(m, address, 1);
      bus_write<CONTENDED>(m, address, alu_dec(m, v));
      break;
    }
    case 0x36: {  // LD (X+d),n: d comes first, then n, then two internal T-states
      const uint16_t address = fetch_displaced<CONTENDED>(m, x);
      const uint8_t n = fetch_byte<CONTENDED>(m);
      bus_idle<CONTENDED>(m, static_cast<uint16_t>(m.cpu.pc - 1), 2);
      bus_write<CONTENDED>(m, address, n);
      break;
    }

    // LD r,(X+d) and LD (X+d),r move the real H and L, not the index register's halves.
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:
      set_reg8(m, field_y(op), bus_read<CONTENDED>(m, indexed_address<CONTENDED>(m, x)));
      break;
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77: {
      const uint16_t address = indexed_address<CONTENDED>(m, x);
      bus_write<CONTENDED>(m, address, reg8(m, field_z(op)));
      break;
    }
    case 0x76:  // HALT: stand on the 0x76 byte, so that every re-execution is the plain HALT
      cpu_halt(m);
      break;

    // LD between registers where H or L (or both) mean Xh or Xl.
    case 0x44: case 0x45: case 0x4C: case 0x4D: case 0x54: case 0x55: case 0x5C: case 0x5D:
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x67:
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6F:
    case 0x7C: case 0x7D:
      set_index_reg8(m, field_y(op), x, index_reg8(m, field_z(op), x));
      break;

    // 8-bit arithmetic and logic on Xh, Xl or (X+d).
    case 0x84: case 0x85: case 0x8C: case 0x8D: case 0x94: case 0x95: case 0x9C: case 0x9D:
    case 0xA4: case 0xA5: case 0xAC: case 0xAD: case 0xB4: case 0xB5: case 0xBC: case 0xBD:
      alu_op(m, field_y(op), index_reg8(m, field_z(op), x));
      break;
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
      alu_op(m, field_y(op), bus_read<CONTENDED>(m, indexed_address<CONTENDED>(m, x)));
      break;

    case 0xE1:  // POP X
      x = cpu_pop<CONTENDED>(m);
      break;
    case 0xE3: {  // EX (SP),X: both bytes read, low first, then written back high first; sp unchanged
      const uint16_t sp = m.cpu.sp, sp_next = static_cast<uint16_t>(sp + 1);
      const uint8_t low = bus_read<CONTENDED>(m, sp);
      const uint8_t high = bus_read<CONTENDED>(m, sp_next);
      bus_idle<CONTENDED>(m, sp_next, 1);
      bus_write<CONTENDED>(m, sp_next, hi(x));
      bus_write<CONTENDED>(m, sp, lo(x));
      bus_idle<CONTENDED>(m, sp, 2);
      x = m.cpu.memptr = static_cast<uint16_t>(high << 8 | low);
      break;
    }
    case 0xE5:  // PUSH X
      bus_ir<CONTENDED>(m, 1);
      cpu_push<CONTENDED>(m, x);
      break;
    case 0xE9:  // JP (X)
      m.cpu.pc = x;
      break;
    case 0xF9:  // LD SP,X
      bus_ir<CONTENDED>(m, 2);
      m.cpu.sp = x;
      break;

    case 0xCB:
      index_cb_execute<CONTENDED>(m, x);
      break;
    default:
      main_execute<CONTENDED>(m, op);
      break;
  }
}

}  // namespace

template <bool CONTENDED>
void dd_execute(Machine& m) {
  index_execute<CONTENDED>(m, m.cpu.ix);
}
template <bool CONTENDED>
void fd_execute(Machine& m) {
  index_execute<CONTENDED>(m, m.cpu.iy);
}
template <bool CONTENDED>
void ddcb_execute(Machine& m) {
  index_cb_execute<CONTENDED>(m, m.cpu.ix);
}
template <bool CONTENDED>
void fdcb_execute(Machine& m) {
  index_cb_execute<CONTENDED>(m, m.cpu.iy);
}

template void dd_execute<false>(Machine& m);
template void dd_execute<true>(Machine& m);
template void fd_execute<false>(Machine& m);
template void fd_execute<true>(Machine& m);
template void ddcb_execute<false>(Machine& m);
template void ddcb_execute<true>(Machine& m);
template void fdcb_execute<false>(Machine& m);
template void fdcb_execute<true>(Machine& m);
