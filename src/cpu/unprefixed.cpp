// The Z80's main instruction page: the 256 unprefixed opcodes, and the hand-over to the CB, ED,
// DD and FD pages. The caller has fetched the opcode; each instruction performs the rest of its
// bus cycles in the order the chip does, so that each falls at its own T-state.
#include "cpu/alu.h"
#include "cpu/cb_page.h"
#include "cpu/delay_loop.h"
#include "cpu/cpu.h"
#include "cpu/ed_page.h"
#include "cpu/opcode_cases.h"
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

// JR cc,d: the displacement is read either way. JR NZ back to a DEC just before it may be a
// delay loop, which runs forward.
template <bool CONTENDED, uint8_t OP>
[[gnu::always_inline]] inline void jump_relative_if(Machine& m) {
  const int8_t d = static_cast<int8_t>(fetch_byte<CONTENDED>(m));
  if (condition(m, field_y(OP) - 4)) {
    jump_relative<CONTENDED>(m, d);
    if (OP == 0x20 && d == -3) [[unlikely]] delay_loop_dec<CONTENDED>(m);
  }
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
// What an instruction hands on to the next in registers (see main_stretch): pc, and the opcode
// fetches not yet added to R.
struct Carried {
  uint16_t pc;
  uint8_t fetches;
};

// Hands back pc and the fetch count as the instruction left them.
template <bool CONTENDED>
[[gnu::always_inline]] inline Carried main_instruction(Machine& m, uint8_t op) {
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
    OPCODE_CASE(0x20, jump_relative_if<CONTENDED, OP>(m);)  // JR NZ,d
    OPCODE_CASE(0x28, jump_relative_if<CONTENDED, OP>(m);)  // JR Z,d
    OPCODE_CASE(0x30, jump_relative_if<CONTENDED, OP>(m);)  // JR NC,d
    OPCODE_CASE(0x38, jump_relative_if<CONTENDED, OP>(m);)  // JR C,d

    OPCODES_P(0x01, pair_ref(m, field_p(OP)) = fetch_word<CONTENDED>(m);)  // LD rr,nn
    OPCODES_P(0x09,  // ADD HL,rr
              bus_ir<CONTENDED>(m, 7);
              m.cpu.hl = alu_add16(m, m.cpu.hl, pair_ref(m, field_p(OP)));)
    OPCODES_P(0x03, bus_ir<CONTENDED>(m, 2); ++pair_ref(m, field_p(OP));)  // INC rr
    OPCODES_P(0x0B, bus_ir<CONTENDED>(m, 2); --pair_ref(m, field_p(OP));)  // DEC rr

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

    OPCODES_Y(0x04, set_reg8(m, field_y(OP), alu_inc(m, reg8(m, field_y(OP))));)  // INC r
    case 0x34: {  // INC (HL)
      const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
      bus_idle<CONTENDED>(m, m.cpu.hl, 1);
      bus_write<CONTENDED>(m, m.cpu.hl, alu_inc(m, v));
      break;
    }
    OPCODES_Y(0x05, set_reg8(m, field_y(OP), alu_dec(m, reg8(m, field_y(OP))));)  // DEC r
    case 0x35: {  // DEC (HL)
      const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
      bus_idle<CONTENDED>(m, m.cpu.hl, 1);
      bus_write<CONTENDED>(m, m.cpu.hl, alu_dec(m, v));
      break;
    }
    OPCODES_Y(0x06, set_reg8(m, field_y(OP), fetch_byte<CONTENDED>(m));)  // LD r,n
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
    // LD r,r'
    OPCODES_R(0x40, set_reg8(m, field_y(OP), reg8(m, field_z(OP)));)
    OPCODES_R(0x48, set_reg8(m, field_y(OP), reg8(m, field_z(OP)));)
    OPCODES_R(0x50, set_reg8(m, field_y(OP), reg8(m, field_z(OP)));)
    OPCODES_R(0x58, set_reg8(m, field_y(OP), reg8(m, field_z(OP)));)
    OPCODES_R(0x60, set_reg8(m, field_y(OP), reg8(m, field_z(OP)));)
    OPCODES_R(0x68, set_reg8(m, field_y(OP), reg8(m, field_z(OP)));)
    OPCODES_R(0x78, set_reg8(m, field_y(OP), reg8(m, field_z(OP)));)
    OPCODES_Y(0x46, set_reg8(m, field_y(OP), bus_read<CONTENDED>(m, m.cpu.hl));)  // LD r,(HL)
    OPCODES_R(0x70, bus_write<CONTENDED>(m, m.cpu.hl, reg8(m, field_z(OP)));)      // LD (HL),r
    case 0x76:  // HALT
      cpu_halt(m);
      break;

    // ---- 0x80-0xBF: ADD ADC SUB SBC AND XOR OR CP with r or (HL) ----
    OPCODES_R(0x80, alu_add(m, reg8(m, field_z(OP)));)
    case 0x86:
      alu_add(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    OPCODES_R(0x88, alu_adc(m, reg8(m, field_z(OP)));)
    case 0x8E:
      alu_adc(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    OPCODES_R(0x90, alu_sub(m, reg8(m, field_z(OP)));)
    case 0x96:
      alu_sub(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    OPCODES_R(0x98, alu_sbc(m, reg8(m, field_z(OP)));)
    case 0x9E:
      alu_sbc(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    OPCODES_R(0xA0, alu_and(m, reg8(m, field_z(OP)));)
    case 0xA6:
      alu_and(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    OPCODES_R(0xA8, alu_xor(m, reg8(m, field_z(OP)));)
    case 0xAE:
      alu_xor(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    OPCODES_R(0xB0, alu_or(m, reg8(m, field_z(OP)));)
    case 0xB6:
      alu_or(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;
    OPCODES_R(0xB8, alu_cp(m, reg8(m, field_z(OP)));)
    case 0xBE:
      alu_cp(m, bus_read<CONTENDED>(m, m.cpu.hl));
      break;

    // ---- 0xC0-0xFF: jumps, calls, returns, stack, ALU A,n, I/O, exchanges, prefixes ----
    OPCODES_CC(0xC0,  // RET cc
               bus_ir<CONTENDED>(m, 1);
               if (condition(m, field_y(OP))) jump(m, cpu_pop<CONTENDED>(m));)
    case 0xC9:  // RET
      jump(m, cpu_pop<CONTENDED>(m));
      break;
    OPCODES_P(0xC1, stack_pair_ref(m, field_p(OP)) = cpu_pop<CONTENDED>(m);)  // POP rr; POP AF takes all of F
    OPCODES_P(0xC5, bus_ir<CONTENDED>(m, 1); cpu_push<CONTENDED>(m, stack_pair_ref(m, field_p(OP)));)  // PUSH rr
    // JP cc,nn and CALL cc,nn read their address whether or not they jump, and it stays in the
    // address latch either way.
    OPCODES_CC(0xC2,  // JP cc,nn
               const uint16_t nn = fetch_word<CONTENDED>(m);
               m.cpu.memptr = nn;
               if (condition(m, field_y(OP))) m.cpu.pc = nn;)
    case 0xC3:  // JP nn
      jump(m, fetch_word<CONTENDED>(m));
      break;
    OPCODES_CC(0xC4,  // CALL cc,nn
               const uint16_t nn = fetch_word<CONTENDED>(m);
               m.cpu.memptr = nn;
               if (condition(m, field_y(OP))) call<CONTENDED>(m, nn);)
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
      cb_instruction<CONTENDED>(m);
      break;
    case 0xED:
      ed_instruction<CONTENDED>(m);
      break;
    case 0xDD:
      dd_execute<CONTENDED>(m);
      break;
    case 0xFD:
      fd_execute<CONTENDED>(m);
      break;
  }
  return {m.cpu.pc, m.cpu.r_fetches};
}

}  // namespace

template <bool CONTENDED>
void main_execute(Machine& m, uint8_t op) {
  main_instruction<CONTENDED>(m, op);
}

template <bool WATCH, bool CONTENDED>
void main_stretch(Machine& m) {
  // No instruction moves the stretch's end, so it stays in a register. pc and the fetch count
  // go from one instruction to the next in registers too: each instruction hands them back, and
  // where the instruction set them the compiler has them at hand, so the next opcode fetch need
  // not wait for them to be stored and read back. (The machine keeps them as well, for whatever
  // else reads them.)
  const int32_t end = m.cpu.until;
  Carried carried{m.cpu.pc, m.cpu.r_fetches};
  while (m.cpu.t < end) {
    if constexpr (WATCH) {
      if (carried.pc == m.pc_watch.address) {
        m.pc_watch.hit = 1;
        return;
      }
    }
    m.cpu.began = m.cpu.t;
    carried = main_instruction<CONTENDED>(m, bus_fetch_opcode_at<CONTENDED>(m, carried.pc, carried.fetches));
  }
}

template void main_execute<false>(Machine& m, uint8_t op);
template void main_execute<true>(Machine& m, uint8_t op);
template void main_stretch<false, false>(Machine& m);
template void main_stretch<false, true>(Machine& m);
template void main_stretch<true, false>(Machine& m);
template void main_stretch<true, true>(Machine& m);
