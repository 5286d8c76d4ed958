// The ED page's sixteen block instructions: LDI, CPI, INI, OUTI, their decrementing forms and
// their repeating forms, which run as many steps as the T-state budget allows in one call.
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "machine/ports.h"

namespace {

// The four kinds of block instruction, by bits 1-0 of the opcode; bit 3 gives the direction and
// bit 4 repetition.
enum BlockKind : unsigned { BLOCK_LD, BLOCK_CP, BLOCK_IN, BLOCK_OUT };

struct BlockStep {
  uint8_t value;  // the byte moved or compared
  bool done;      // the counter has run out, or (CP kind) the byte matched A
};

// One step of a block instruction; delta is +1 or -1 as a 16-bit step. F is not touched here: it
// is set once, after the last step, by block_flags.
template <unsigned KIND>
BlockStep block_step(Machine& m, uint16_t delta) {
  if constexpr (KIND == BLOCK_LD) {
    const uint8_t v = mem_read(m, m.cpu.hl);
    mem_write(m, m.cpu.de, v);
    m.cpu.hl = static_cast<uint16_t>(m.cpu.hl + delta);
    m.cpu.de = static_cast<uint16_t>(m.cpu.de + delta);
    --m.cpu.bc;
    return {v, m.cpu.bc == 0};
  } else if constexpr (KIND == BLOCK_CP) {
    const uint8_t v = mem_read(m, m.cpu.hl);
    m.cpu.hl = static_cast<uint16_t>(m.cpu.hl + delta);
    --m.cpu.bc;
    return {v, m.cpu.bc == 0 || v == reg_a(m)};
  } else if constexpr (KIND == BLOCK_IN) {  // the port's high byte is B before the step counts it down
    m.cpu.memptr = static_cast<uint16_t>(m.cpu.bc + delta);
    const uint8_t v = port_in(m, m.cpu.bc);
    mem_write(m, m.cpu.hl, v);
    m.cpu.hl = static_cast<uint16_t>(m.cpu.hl + delta);
    set_hi(m.cpu.bc, static_cast<uint8_t>(hi(m.cpu.bc) - 1));
    return {v, hi(m.cpu.bc) == 0};
  } else {  // OUT: B counts down first, so the port carries the new B
    set_hi(m.cpu.bc, static_cast<uint8_t>(hi(m.cpu.bc) - 1));
    const uint8_t v = mem_read(m, m.cpu.hl);
    m.cpu.hl = static_cast<uint16_t>(m.cpu.hl + delta);
    port_out(m, m.cpu.bc, v);
    m.cpu.memptr = static_cast<uint16_t>(m.cpu.bc + delta);
    return {v, hi(m.cpu.bc) == 0};
  }
}

// The block copies and compares show an internal sum n in bits 5 and 3: bit 3 of n is bit 3 of
// F, and bit 1 of n is bit 5 of F.
constexpr uint8_t block_bits_53(unsigned n) { return static_cast<uint8_t>((n & FLAG_3) | (n & 0x02) << 4); }

// F after a step that moved or compared v, from the registers as that step left them and the F
// the instruction started with.
template <unsigned KIND>
uint8_t block_flags(Machine& m, uint8_t v) {
  if constexpr (KIND == BLOCK_LD) {
    // S, Z and the carry kept, H and N cleared, P/V while bytes are left; n = A + the byte.
    return static_cast<uint8_t>((reg_f(m) & (FLAG_S | FLAG_Z | FLAG_C)) | (m.cpu.bc ? FLAG_PV : 0) |
                                block_bits_53(reg_a(m) + v));
  } else if constexpr (KIND == BLOCK_CP) {
    // The flags of A - v, but the carry kept and P/V from the counter; n = A - v - H.
    const uint8_t a = reg_a(m), res = static_cast<uint8_t>(a - v);
    const bool half = (a ^ v ^ res) & 0x10;
    uint8_t flags = (flags_sz[res] & ~FLAGS_53) | FLAG_N | (reg_f(m) & FLAG_C) | block_bits_53(res - (half ? 1u : 0u));
    if (half) flags |= FLAG_H;
    if (m.cpu.bc) flags |= FLAG_PV;
    return flags;
  } else {
    // IN and OUT: N, Z and bits 5 and 3 from the new B; OUT also sets H and C when L after the
    // step plus the byte passes 255. Everything else is cleared.
    const uint8_t b = hi(m.cpu.bc);
    uint8_t flags = FLAG_N | (b == 0 ? FLAG_Z : 0) | (b & FLAGS_53);
    if (KIND == BLOCK_OUT && lo(m.cpu.hl) + v > 0xFF) flags |= FLAG_H | FLAG_C;
    return flags;
  }
}

// LDI, CPI, INI, OUTI and their decrementing forms. CPI and CPD move the address latch on by
// their direction.
template <unsigned KIND>
void block_once(Machine& m, uint16_t delta) {
  set_f(m, block_flags<KIND>(m, block_step<KIND>(m, delta).value));
  if constexpr (KIND == BLOCK_CP) m.cpu.memptr = static_cast<uint16_t>(m.cpu.memptr + delta);
}

// LDIR, CPIR, INIR, OTIR and their decrementing forms run as many steps as the budget allows in
// one go. Every step but the last costs 21 T-states and the last one 16. If the budget runs out
// first, pc goes back onto the ED byte and the instruction picks up where it stopped when it is
// fetched again; refetching is free, so the total cost does not depend on how often that happens.
template <unsigned KIND>
void block_repeat(Machine& m, uint16_t delta) {
  const uint16_t repeat_latch = static_cast<uint16_t>(m.cpu.pc - 1);  // the instruction's address + 1
  unsigned steps = 0;
  BlockStep step;
  do {
    step = block_step<KIND>(m, delta);
    m.cpu.cycles_left -= 21;
    ++steps;
  } while (!step.done && m.cpu.cycles_left > 0);
  set_f(m, block_flags<KIND>(m, step.value));
  // The chip fetches the instruction's two opcode bytes again for every step; the first step's
  // fetches were counted when the page was entered.
  m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + 2 * (steps - 1));
  if (step.done)
    m.cpu.cycles_left += 5;
  else
    m.cpu.pc = static_cast<uint16_t>(m.cpu.pc - 2);

  // LDIR, LDDR, CPIR and CPDR leave the instruction's address + 1 in the latch at each step that
  // goes round again; the last step of CPIR and CPDR then moves it on as CPI and CPD do.
  if constexpr (KIND == BLOCK_LD || KIND == BLOCK_CP) {
    if (!step.done || steps > 1) m.cpu.memptr = repeat_latch;
    if (KIND == BLOCK_CP && step.done) m.cpu.memptr = static_cast<uint16_t>(m.cpu.memptr + delta);
  }
}

template <unsigned KIND>
void block_instruction(Machine& m, uint8_t op) {
  const uint16_t delta = (op & 0x08) ? 0xFFFF : 0x0001;
  if (op & 0x10)
    block_repeat<KIND>(m, delta);
  else
    block_once<KIND>(m, delta);
}

}  // namespace

void ed_block_execute(Machine& m, uint8_t op) {
  switch (op & 3) {
    case BLOCK_LD: block_instruction<BLOCK_LD>(m, op); break;
    case BLOCK_CP: block_instruction<BLOCK_CP>(m, op); break;
    case BLOCK_IN: block_instruction<BLOCK_IN>(m, op); break;
    default: block_instruction<BLOCK_OUT>(m, op); break;
  }
}
