// The Z80's main instruction page: the 256 unprefixed opcodes, and the hand-over to the CB, ED,
// DD and FD pages. The caller has fetched the opcode; each instruction performs the rest of its
// bus cycles in the order the chip does, so that each falls at its own T-state.
#include "cpu/alu.h"
#include "cpu/delay_loop.h"
#include "cpu/cpu.h"
#include "machine/ports.h"

namespace {

// The opcode's fields: x = bits 7-6, y = bits 5-3, z = bits 2-0, p = bits 5-4.
constexpr unsigned field_y(uint8_t op) { return (op >> 3) & 7; }
constexpr unsigned field_z(uint8_t op) { return op & 7; }
constexpr unsigned field_p(uint8_t op) { return (op >> 4) & 3; }

// Every jump, call and return passes its target through the address latch.
inline void jump(Machine& m, uint16_t target) { m.cpu.pc = m.cpu.memptr = target; }

// A relative jump taken, once its displacement d has been read: five internal T-states with
// the displacement's address on the bus; the target counts from the byte after it.
template <bool CONTENDED>
inline void jump_relative(Machine& m, int8_t d) {
  bus_idle<CONTENDED>(m, static_cast<uint16_t>(m.cpu.pc - 1), 5);
  jump(m, static_cast<uint16_t>(m.cpu.pc + d));
}

// A call once its address has been read: one internal T-state with the address's high byte's
// address on the bus, then the return address pushed.
template <bool CONTENDED>
inline void call(Machine& m, uint16_t target) {
  bus_idle<CONTENDED>(m, static_cast<uint16_t>(m.cpu.pc - 1), 1);
  cpu_push<CONTENDED>(m, m.cpu.pc);
  jump(m, target);
}

// A store of A to an address: the latch gets the address plus one in its low byte and A in its
// high byte, as the chip leaves it after LD (BC),A, LD (DE),A, LD (nn),A and OUT (n),A.
inline void latch_store_a(Machine& m, uint16_t address) {
  m.cpu.memptr = static_cast<uint16_t>(reg_a(m) << 8 | ((address + 1) & 0xFF));
}

// One unprefixed instruction whose opcode has been fetched. Built into the stretch loop below
// as well as into main_execute, so that the loop runs the page without a call per instruction.
template <bool CONTENDED>
[[gnu::always_inline]] inline void main_instruction(Machine& m, uint8_t op) {
  switch (op) {
    // ---- 0x00-0x3F: relative jumps, 16-bit loads and arithmetic, INC/DEC, LD r,n, rotates ----
    case 0x00:  // NOP
      break;
    case 0x08: {  // EX AF,AF'
      const uint16_t t = m.cpu.af;
      m.cpu.af = m.cpu.af_alt;
      m.cpu.af_alt = t;
      break;
    }
    case 0x10: {  // DJNZ d: B counts down modulo 256, so B = 0 loops 256 times
      bus_ir<CONTENDED>(m, 1);
      const int8_t d = static_cast<int8_t>(fetch_byte<CONTENDED>(m));
      const uint8_t b = static_cast<uint8_t>(hi(m.cpu.bc) - 1);
      set_hi(m.cpu.bc, b);
      if (b != 0) {
        jump_relative<CONTENDED>(m, d);
        if (d == -2) [[unlikely]] delay_loop_djnz<CONTENDED>(m);
      }
      break;
    }
    case 0x18:  // JR d
      jump_relative<CONTENDED>(m, static_cast<int8_t>(fetch_byte<CONTENDED>(m)));
      break;
    case 0x20: case 0x28: case 0x30: case 0x38: {  // JR NZ/Z/NC/C,d: the displacement is read either way
      const int8_t d = static_cast<int8_t>(fetch_byte<CONTENDED>(m));
      if (condition(m, field_y(op) - 4)) {
        jump_relative<CONTENDED>(m, d);
        if (d == -3 && op == 0x20) [[unlikely]] delay_loop_dec<CONTENDED>(m);
      }
      break;
    }

    case 0x01: case 0x11: case 0x21: case 0x31:  // LD rr,nn
      pair_ref(m, field_p(op)) = fetch_word<CONTENDED>(m);
      break;
    case 0x09: case 0x19: case 0x29: case 0x39:  // ADD HL,rr
      bus_ir<CONTENDED>(m, 7);
      m.cpu.hl = alu_add16(m, m.cpu.hl, pair_ref(m, field_p(op)));
      break;
    case 0x03: case 0x13: case 0x23: case 0x33:  // INC rr
      bus_ir<CONTENDED>(m, 2);
      ++pair_ref(m, field_p(op));
      break;
    case 0x0B: case 0x1B: case 0x2B: case 0x3B:  // DEC rr
      bus_ir<CONTENDED>(m, 2);
      --pair_ref(m, field_p(op));
      break;

    case 0x02:  // LD (BC),A
      bus_write<CONTENDED>(m, m.cpu.bc, reg_a(m));
      latch_store_a(m, m.cpu.bc);
      break;
    case 0x12:  // LD (DE),A
      bus_write<CONTENDED>(m, m.cpu.de, reg_a(m));
      latch_store_a(m, m.cpu.de);
      break;
    case 0x0A:  // LD A,(BC)
      set_a(m, bus_read<CONTENDED>(m, m.cpu.bc));
      m.cpu.memptr = static_cast<uint16_t>(m.cpu.bc + 1);
      break;
    case 0x1A:  // LD A,(DE)
      set_a(m, bus_read<CONTENDED>(m, m.cpu.de));
      m.cpu.memptr = static_cast<uint16_t>(m.cpu.de + 1);
      break;
    case 0x22: {  // LD (nn),HL
      const uint16_t nn = fetch_word<CONTENDED>(m);
      bus_write<CONTENDED>(m, nn, lo(m.cpu.hl));
      m.cpu.memptr = static_cast<uint16_t>(nn + 1);
      bus_write<CONTENDED>(m, m.cpu.memptr, hi(m.cpu.hl));
      break;
    }
    case 0x2A: {  // LD HL,(nn)
      const uint16_t nn = fetch_word<CONTENDED>(m);
      const uint8_t low = bus_read<CONTENDED>(m, nn);
      m.cpu.memptr = static_cast<uint16_t>(nn + 1);
      m.cpu.hl = static_cast<uint16_t>(low | bus_read<CONTENDED>(m, m.cpu.memptr) << 8);
      break;
    }
    case 0x32: {  // LD (nn),A
      const uint16_t nn = fetch_word<CONTENDED>(m);
      bus_write<CONTENDED>(m, nn, reg_a(m));
      latch_store_a(m, nn);
      break;
    }
    case 0x3A: {  // LD A,(nn)
      const uint16_t nn = fetch_word<CONTENDED>(m);
      set_a(m, bus_read<CONTENDED>(m, nn));
      m.cpu.memptr = static_cast<uint16_t>(nn + 1);
      break;
    }

    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C: {  // INC r
      set_reg8(m, field_y(op), alu_inc(m, reg8(m, field_y(op))));
      break;
    }
    case 0x34: {  // INC (HL)
      const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
      bus_idle<CONTENDED>(m, m.cpu.hl, 1);
      bus_write<CONTENDED>(m, m.cpu.hl, alu_inc(m, v));
      break;
    }
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D: {  // DEC r
      set_reg8(m, field_y(op), alu_dec(m, reg8(m, field_y(op))));
      break;
    }
    case 0x35: {  // DEC (HL)
      const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
      bus_idle<CONTENDED>(m, m.cpu.hl, 1);
      bus_write<CONTENDED>(m, m.cpu.hl, alu_dec(m, v));
      break;
    }
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:  // LD r,n
      set_reg8(m, field_y(op), fetch_byte<CONTENDED>(m));
      break;
    case 0x36: {  // LD (HL),n
      const uint8_t n = fetch_byte<CONTENDED>(m);
      bus_write<CONTENDED>(m, m.cpu.hl, n);
      break;
    }

    case 0x07: case 0x0F: case 0x17: case 0x1F: {  // RLCA, RRCA, RLA, RRA
      uint8_t k;
      set_a(m, rot_apply(m, field_y(op), reg_a(m), k));
      acc_rot_flags(m, k);
      break;
    }
    case 0x27: {  // DAA: the table holds the whole new AF for A, C, H and N
      const unsigned f = reg_f(m);
      const uint16_t af = daa_table[hi(m.cpu.af) | (f & FLAG_C) << 8 | (f & FLAG_H) << 5 | (f & FLAG_N) << 9];
      set_af(m, hi(af), lo(af));
      break;
    }
    case 0x2F: {  // CPL: H and N set, bits 5 and 3 from the new A, the rest kept
      const uint8_t a = static_cast<uint8_t>(~reg_a(m));
      const uint8_t f = (reg_f(m) & (FLAG_S | FLAG_Z | FLAG_PV | FLAG_C)) | FLAG_H | FLAG_N;
      set_af(m, a, static_cast<uint8_t>(f | (a & FLAGS_53)));
      break;
    }
    // SCF and CCF: H and N cleared (CCF moves the old carry into H), the carry set or flipped.
    // Bits 5 and 3 come from A OR'ed with what of F the flag latch does not cancel: all of F when
    // the instruction before computed no flags, none of it when it did (Q = F then).
    case 0x37: {  // SCF
      const uint8_t f = reg_f(m), shown = static_cast<uint8_t>((q_before(m) ^ f) | reg_a(m));
      set_f(m, static_cast<uint8_t>((f & (FLAG_S | FLAG_Z | FLAG_PV)) | (shown & FLAGS_53) | FLAG_C));
      break;
    }
    case 0x3F: {  // CCF
      const uint8_t f = reg_f(m), shown = static_cast<uint8_t>((q_before(m) ^ f) | reg_a(m));
      set_f(m, static_cast<uint8_t>((f & (FLAG_S | FLAG_Z | FLAG_PV)) | (shown & FLAGS_53) | (f & FLAG_C) << 4 |
                                 ((f & FLAG_C) ^ FLAG_C)));
      break;
    }

    // ---- 0x40-0x7F: LD r,r' (HALT where LD (HL),(HL) would be) ----
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x47:
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4F:
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x57:
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5F:
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x67:
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6F:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7F:
      set_reg8(m, field_y(op), reg8(m, field_z(op)));
      break;
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:  // LD r,(HL)
      set_reg8(m, field_y(op), bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:  // LD (HL),r
      bus_write<CONTENDED>(m, m.cpu.hl, reg8(m, field_z(op)));
      break;
    case 0x76:  // HALT
      cpu_halt(m);
      break;

    // ---- 0x80-0xBF: ADD ADC SUB SBC AND XOR OR CP with r or (HL) ----
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x87:
      alu_add(m, reg8(m, field_z(op)));
      break;
    case 0x86:
      alu_add(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8F:
      alu_adc(m, reg8(m, field_z(op)));
      break;
    case 0x8E:
      alu_adc(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x97:
      alu_sub(m, reg8(m, field_z(op)));
      break;
    case 0x96:
      alu_sub(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9F:
      alu_sbc(m, reg8(m, field_z(op)));
      break;
    case 0x9E:
      alu_sbc(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA7:
      alu_and(m, reg8(m, field_z(op)));
      break;
    case 0xA6:
      alu_and(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAF:
      alu_xor(m, reg8(m, field_z(op)));
      break;
    case 0xAE:
      alu_xor(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB7:
      alu_or(m, reg8(m, field_z(op)));
      break;
    case 0xB6:
      alu_or(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBF:
      alu_cp(m, reg8(m, field_z(op)));
      break;
    case 0xBE:
      alu_cp(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;

    // ---- 0xC0-0xFF: jumps, calls, returns, stack, ALU A,n, I/O, exchanges, prefixes ----
    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:  // RET cc
      bus_ir<CONTENDED>(m, 1);
      if (condition(m, field_y(op))) jump(m, cpu_pop<CONTENDED>(m));
      break;
    case 0xC9:  // RET
      jump(m, cpu_pop<CONTENDED>(m));
      break;
    case 0xC1: case 0xD1: case 0xE1: case 0xF1:  // POP rr; POP AF takes all eight bits of F
      stack_pair_ref(m, field_p(op)) = cpu_pop<CONTENDED>(m);
      break;
    case 0xC5: case 0xD5: case 0xE5: case 0xF5:  // PUSH rr
      bus_ir<CONTENDED>(m, 1);
      cpu_push<CONTENDED>(m, stack_pair_ref(m, field_p(op)));
      break;
    // JP cc,nn and CALL cc,nn read their address whether or not they jump, and it stays in the
    // address latch either way.
    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {  // JP cc,nn
      const uint16_t nn = fetch_word<CONTENDED>(m);
      m.cpu.memptr = nn;
      if (condition(m, field_y(op))) m.cpu.pc = nn;
      break;
    }
    case 0xC3:  // JP nn
      jump(m, fetch_word<CONTENDED>(m));
      break;
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {  // CALL cc,nn
      const uint16_t nn = fetch_word<CONTENDED>(m);
      m.cpu.memptr = nn;
      if (condition(m, field_y(op))) call<CONTENDED>(m, nn);
      break;
    }
    case 0xCD:  // CALL nn: both address bytes are read before the push
      call<CONTENDED>(m, fetch_word<CONTENDED>(m));
      break;
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:  // RST
      bus_ir<CONTENDED>(m, 1);
      cpu_push<CONTENDED>(m, m.cpu.pc);
      jump(m, static_cast<uint16_t>(op & 0x38));
      break;

    case 0xC6:  // ADD A,n
      alu_add(m, fetch_byte<CONTENDED>(m));
      break;
    case 0xCE:  // ADC A,n
      alu_adc(m, fetch_byte<CONTENDED>(m));
      break;
    case 0xD6:  // SUB n
      alu_sub(m, fetch_byte<CONTENDED>(m));
      break;
    case 0xDE:  // SBC A,n
      alu_sbc(m, fetch_byte<CONTENDED>(m));
      break;
    case 0xE6:  // AND n
      alu_and(m, fetch_byte<CONTENDED>(m));
      break;
    case 0xEE:  // XOR n
      alu_xor(m, fetch_byte<CONTENDED>(m));
      break;
    case 0xF6:  // OR n
      alu_or(m, fetch_byte<CONTENDED>(m));
      break;
    case 0xFE:  // CP n
      alu_cp(m, fetch_byte<CONTENDED>(m));
      break;

    case 0xD3: {  // OUT (n),A: A goes out on the high half of the address bus too
      const uint8_t n = fetch_byte<CONTENDED>(m);
      bus_out<CONTENDED>(m, static_cast<uint16_t>(reg_a(m) << 8 | n), reg_a(m));
      latch_store_a(m, n);
      break;
    }
    case 0xDB: {  // IN A,(n): flags untouched
      const uint16_t port = static_cast<uint16_t>(reg_a(m) << 8 | fetch_byte<CONTENDED>(m));
      set_a(m, bus_in<CONTENDED>(m, port));
      m.cpu.memptr = static_cast<uint16_t>(port + 1);
      break;
    }
    case 0xD9: {  // EXX
      uint16_t t = m.cpu.bc;
      m.cpu.bc = m.cpu.bc_alt;
      m.cpu.bc_alt = t;
      t = m.cpu.de;
      m.cpu.de = m.cpu.de_alt;
      m.cpu.de_alt = t;
      t = m.cpu.hl;
      m.cpu.hl = m.cpu.hl_alt;
      m.cpu.hl_alt = t;
      break;
    }
    case 0xE3: {  // EX (SP),HL: both bytes read, low first, then written back high first
      const uint16_t sp1 = static_cast<uint16_t>(m.cpu.sp + 1);
      const uint8_t low = bus_read<CONTENDED>(m, m.cpu.sp);
      const uint8_t high = bus_read<CONTENDED>(m, sp1);
      bus_idle<CONTENDED>(m, sp1, 1);
      bus_write<CONTENDED>(m, sp1, hi(m.cpu.hl));
      bus_write<CONTENDED>(m, m.cpu.sp, lo(m.cpu.hl));
      bus_idle<CONTENDED>(m, m.cpu.sp, 2);
      m.cpu.hl = m.cpu.memptr = static_cast<uint16_t>(high << 8 | low);
      break;
    }
    case 0xE9:  // JP (HL): the address comes from HL, not through the latch
      m.cpu.pc = m.cpu.hl;
      break;
    case 0xEB: {  // EX DE,HL
      const uint16_t t = m.cpu.de;
      m.cpu.de = m.cpu.hl;
      m.cpu.hl = t;
      break;
    }
    case 0xF9:  // LD SP,HL
      bus_ir<CONTENDED>(m, 2);
      m.cpu.sp = m.cpu.hl;
      break;
    case 0xF3:  // DI
      cpu_di(m);
      break;
    case 0xFB:  // EI
      cpu_ei(m);
      break;

    case 0xCB:
      cb_execute<CONTENDED>(m);
      break;
    case 0xED:
      ed_execute<CONTENDED>(m);
      break;
    case 0xDD:
      dd_execute<CONTENDED>(m);
      break;
    case 0xFD:
      fd_execute<CONTENDED>(m);
      break;
  }
}

}  // namespace

template <bool CONTENDED>
void main_execute(Machine& m, uint8_t op) {
  main_instruction<CONTENDED>(m, op);
}

template <bool WATCH, bool CONTENDED>
void main_stretch(Machine& m) {
  // No instruction moves the stretch's end, so it stays in a register.
  const int32_t end = m.cpu.until;
  while (m.cpu.t < end) {
    if constexpr (WATCH) {
      if (m.cpu.pc == m.pc_watch.address) {
        m.pc_watch.hit = 1;
        return;
      }
    }
    m.cpu.began = m.cpu.t;
    main_instruction<CONTENDED>(m, bus_fetch_opcode<CONTENDED>(m));
  }
}

template void main_execute<false>(Machine& m, uint8_t op);
template void main_execute<true>(Machine& m, uint8_t op);
template void main_stretch<false, false>(Machine& m);
template void main_stretch<false, true>(Machine& m);
template void main_stretch<true, false>(Machine& m);
template void main_stretch<true, true>(Machine& m);
