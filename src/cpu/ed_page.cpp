// The Z80's ED page: port I/O through C, 16-bit arithmetic with carry and absolute loads, NEG,
// interrupt returns and modes, I and R, RRD/RLD, and the block instructions.
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "machine/ports.h"

namespace {

// LD A,I and LD A,R: IFF2 shows in P/V, the carry survives, the rest comes from A.
void load_a_flags(uint8_t v) {
  set_a(v);
  set_f(flags_sz[v] | (cpu.iff & IFF2_BIT ? FLAG_PV : 0) | carry());
}

struct BlockStep {
  uint8_t flags;  // F as this step would leave it
  bool done;      // the counter has run out, or (CP kind) the byte matched A
};

// The block copies and compares show an internal sum n in bits 5 and 3: bit 3 of n is bit 3 of
// F, and bit 1 of n is bit 5 of F.
constexpr uint8_t block_bits_53(unsigned n) { return static_cast<uint8_t>((n & FLAG_3) | (n & 0x02) << 4); }

// One step of a block instruction. Bits 1-0 of the opcode give the kind (LD, CP, IN, OUT) and
// bit 3 the direction. F is not written here: a repeating instruction sets it once, from its
// last step, and only reads the kept bits of the F it started with.
BlockStep block_step(unsigned op) {
  const uint16_t delta = (op & 0x08) ? 0xFFFF : 0x0001;
  const uint8_t f = reg_f();
  switch (op & 3) {
    case 0: {  // LDI, LDD: bits 5 and 3 from A plus the byte copied
      const uint8_t v = mem_read(cpu.hl);
      mem_write(cpu.de, v);
      cpu.hl = static_cast<uint16_t>(cpu.hl + delta);
      cpu.de = static_cast<uint16_t>(cpu.de + delta);
      --cpu.bc;
      const uint8_t flags = (f & (FLAG_S | FLAG_Z | FLAG_C)) | (cpu.bc ? FLAG_PV : 0) | block_bits_53(reg_a() + v);
      return {flags, cpu.bc == 0};
    }
    case 1: {  // CPI, CPD: the flags of A - v, but the carry kept and P/V from the counter
      const uint8_t a = reg_a(), v = mem_read(cpu.hl);
      cpu.hl = static_cast<uint16_t>(cpu.hl + delta);
      cpu.memptr = static_cast<uint16_t>(cpu.memptr + delta);
      --cpu.bc;
      const uint8_t res = static_cast<uint8_t>(a - v);
      uint8_t flags = (flags_sz[res] & ~FLAGS_53) | FLAG_N | (f & FLAG_C);
      const bool half = (a ^ v ^ res) & 0x10;
      if (half) flags |= FLAG_H;
      if (cpu.bc) flags |= FLAG_PV;
      // Bits 5 and 3 from the difference less the half carry just found.
      flags |= block_bits_53(res - (half ? 1u : 0u));
      return {flags, cpu.bc == 0 || res == 0};
    }
    case 2: {  // INI, IND: the port's high byte is B before the step counts it down
      cpu.memptr = static_cast<uint16_t>(cpu.bc + delta);
      mem_write(cpu.hl, port_in(cpu.bc));
      cpu.hl = static_cast<uint16_t>(cpu.hl + delta);
      const uint8_t b = static_cast<uint8_t>(hi(cpu.bc) - 1);
      set_hi(cpu.bc, b);
      return {static_cast<uint8_t>(FLAG_N | (b == 0 ? FLAG_Z : 0) | (b & FLAGS_53)), b == 0};
    }
    default: {  // OUTI, OUTD: B counts down first, so the port carries the new B
      const uint8_t b = static_cast<uint8_t>(hi(cpu.bc) - 1);
      set_hi(cpu.bc, b);
      const uint8_t v = mem_read(cpu.hl);
      cpu.hl = static_cast<uint16_t>(cpu.hl + delta);
      port_out(cpu.bc, v);
      cpu.memptr = static_cast<uint16_t>(cpu.bc + delta);
      uint8_t flags = FLAG_N | (b == 0 ? FLAG_Z : 0) | (b & FLAGS_53);
      if (lo(cpu.hl) + v > 0xFF) flags |= FLAG_H | FLAG_C;
      return {flags, b == 0};
    }
  }
}

// LDIR, CPIR, INIR, OTIR and their decrementing forms run as many steps as the budget allows in
// one go. Every step but the last costs 21 T-states and the last one 16. If the budget runs out
// first, pc goes back onto the ED byte and the instruction picks up where it stopped when it is
// fetched again; refetching is free, so the total cost does not depend on how often that happens.
// While LDIR, LDDR, CPIR or CPDR repeat, each step that goes round again leaves the address of
// the instruction plus one in the address latch.
void block_repeat(uint8_t op) {
  const bool latches_repeat = !(op & 2);
  const uint16_t repeat_latch = static_cast<uint16_t>(cpu.pc - 1);
  BlockStep step;
  do {
    step = block_step(op);
    cpu.cycles_left -= 21;
    if (latches_repeat && !step.done) cpu.memptr = repeat_latch;
  } while (!step.done && cpu.cycles_left > 0);
  set_f(step.flags);
  if (step.done)
    cpu.cycles_left += 5;
  else
    cpu.pc = static_cast<uint16_t>(cpu.pc - 2);
}

}  // namespace

void ed_execute() {
  const uint8_t op = fetch_opcode();
  cpu.cycles_left -= cycles_ed[op];
  const unsigned y = (op >> 3) & 7, p = y >> 1;

  switch (op) {
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
      // IN r,(C); at 0x70 only the flags take the byte
      const uint8_t v = port_in(cpu.bc);
      if (y != 6) reg_ref(y) = v;
      set_f(flags_szp[v] | carry());
      cpu.memptr = static_cast<uint16_t>(cpu.bc + 1);
      break;
    }
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x79:  // OUT (C),r
      port_out(cpu.bc, reg_ref(y));
      cpu.memptr = static_cast<uint16_t>(cpu.bc + 1);
      break;
    case 0x42: case 0x52: case 0x62: case 0x72:  // SBC HL,rr
      alu_sbc16(pair_ref(p));
      break;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A:  // ADC HL,rr
      alu_adc16(pair_ref(p));
      break;
    case 0x43: case 0x53: case 0x63: case 0x73: {  // LD (nn),rr
      const uint16_t nn = fetch_word();
      mem_write(nn, lo(pair_ref(p)));
      cpu.memptr = static_cast<uint16_t>(nn + 1);
      mem_write(cpu.memptr, hi(pair_ref(p)));
      break;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {  // LD rr,(nn)
      const uint16_t nn = fetch_word();
      const uint8_t low = mem_read(nn);
      cpu.memptr = static_cast<uint16_t>(nn + 1);
      pair_ref(p) = static_cast<uint16_t>(low | mem_read(cpu.memptr) << 8);
      break;
    }
    case 0x44: {  // NEG is 0 - A
      const uint8_t v = reg_a();
      set_a(0);
      alu_sub(v);
      break;
    }
    case 0x45: case 0x4D:  // RETN, RETI: IFF1 takes IFF2's value back
      cpu.iff = static_cast<uint8_t>((cpu.iff & ~IFF1_BIT) | ((cpu.iff & IFF2_BIT) ? IFF1_BIT : 0));
      cpu.pc = cpu.memptr = cpu_pop();
      break;
    case 0x46: case 0x56: case 0x5E: {  // IM 0, IM 1, IM 2
      const uint8_t mode_bits = op == 0x46 ? 0x00 : op == 0x56 ? 0x02 : 0x04;
      cpu.iff = static_cast<uint8_t>((cpu.iff & ~IM_BITS) | mode_bits);
      break;
    }
    case 0x47:  // LD I,A
      cpu.i = reg_a();
      break;
    case 0x4F:  // LD R,A: all eight bits, after this instruction's own fetches have counted
      cpu.r = reg_a();
      break;
    case 0x57:  // LD A,I
      load_a_flags(cpu.i);
      break;
    case 0x5F:  // LD A,R: R as counted, this instruction's two fetches included
      load_a_flags(cpu.r);
      break;
    case 0x67: {  // RRD: A's low nibble -> (HL) high, (HL) high -> (HL) low, (HL) low -> A
      const uint8_t m = mem_read(cpu.hl), a = reg_a();
      mem_write(cpu.hl, static_cast<uint8_t>(a << 4 | m >> 4));
      const uint8_t new_a = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
      set_a(new_a);
      set_f(flags_szp[new_a] | carry());
      cpu.memptr = static_cast<uint16_t>(cpu.hl + 1);
      break;
    }
    case 0x6F: {  // RLD: the same the other way round
      const uint8_t m = mem_read(cpu.hl), a = reg_a();
      mem_write(cpu.hl, static_cast<uint8_t>(m << 4 | (a & 0x0F)));
      const uint8_t new_a = static_cast<uint8_t>((a & 0xF0) | m >> 4);
      set_a(new_a);
      set_f(flags_szp[new_a] | carry());
      cpu.memptr = static_cast<uint16_t>(cpu.hl + 1);
      break;
    }
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA8: case 0xA9: case 0xAA: case 0xAB:
      set_f(block_step(op).flags);
      break;
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB8: case 0xB9: case 0xBA: case 0xBB:
      block_repeat(op);
      break;
    case 0xED:  // a second prefix starts a new instruction, and is counted as its fetch
      --cpu.pc;
      refresh_uncount();
      break;
    default:  // undefined second bytes, the undocumented copies among them: nothing, for free
      break;
  }
}
