// The ED page's sixteen block instructions: LDI, CPI, INI, OUTI, their decrementing forms and
// their repeating forms, which end after every step that goes round again.
#include <algorithm>

#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "machine/ports.h"

namespace {

// The four kinds of block instruction, by bits 1-0 of the opcode; bit 3 gives the direction and
// bit 4 repetition.
enum BlockKind : unsigned { BLOCK_LD, BLOCK_CP, BLOCK_IN, BLOCK_OUT };

struct BlockStep {
  uint8_t value;            // the byte moved or compared
  bool done;                // the counter has run out, or (CP kind) the byte matched A
  uint16_t repeat_address;  // on the bus during the 5 T-states of going round again
};

// One step of a block instruction, with its bus cycles after the two opcode fetches; delta is +1
// or -1 as a 16-bit step. F is not touched here: it is set once, after the last step made in
// one call, by block_flags.
template <unsigned KIND, bool CONTENDED>
[[gnu::always_inline]] inline BlockStep block_step(Machine& m, uint16_t delta) {
  if constexpr (KIND == BLOCK_LD) {  // hl:3, de(w):3, de:1 x2
    const uint16_t de = m.cpu.de;
    const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
    bus_write<CONTENDED>(m, de, v);
    bus_idle<CONTENDED>(m, de, 2);
    m.cpu.hl = static_cast<uint16_t>(m.cpu.hl + delta);
    m.cpu.de = static_cast<uint16_t>(de + delta);
    --m.cpu.bc;
    return {v, m.cpu.bc == 0, de};
  } else if constexpr (KIND == BLOCK_CP) {  // hl:3, hl:1 x5
    const uint16_t hl = m.cpu.hl;
    const uint8_t v = bus_read<CONTENDED>(m, hl);
    bus_idle<CONTENDED>(m, hl, 5);
    m.cpu.hl = static_cast<uint16_t>(hl + delta);
    --m.cpu.bc;
    return {v, m.cpu.bc == 0 || v == reg_a(m), hl};
  } else if constexpr (KIND == BLOCK_IN) {  // ir:1, IO, hl(w):3; the port's high byte is B before the step counts it down
    bus_ir<CONTENDED>(m, 1);
    const uint16_t hl = m.cpu.hl;
    m.cpu.memptr = static_cast<uint16_t>(m.cpu.bc + delta);
    const uint8_t v = bus_in<CONTENDED>(m, m.cpu.bc);
    bus_write<CONTENDED>(m, hl, v);
    m.cpu.hl = static_cast<uint16_t>(hl + delta);
    set_hi(m.cpu.bc, static_cast<uint8_t>(hi(m.cpu.bc) - 1));
    return {v, hi(m.cpu.bc) == 0, hl};
  } else {  // ir:1, hl:3, IO; B counts down first, so the port carries the new B
    bus_ir<CONTENDED>(m, 1);
    set_hi(m.cpu.bc, static_cast<uint8_t>(hi(m.cpu.bc) - 1));
    const uint8_t v = bus_read<CONTENDED>(m, m.cpu.hl);
    m.cpu.hl = static_cast<uint16_t>(m.cpu.hl + delta);
    bus_out<CONTENDED>(m, m.cpu.bc, v);
    m.cpu.memptr = static_cast<uint16_t>(m.cpu.bc + delta);
    return {v, hi(m.cpu.bc) == 0, m.cpu.bc};
  }
}

// The block copies and compares show an internal sum n in bits 5 and 3: bit 3 of n is bit 3 of
// F, and bit 1 of n is bit 5 of F.
constexpr uint8_t block_bits_53(unsigned n) { return static_cast<uint8_t>((n & FLAG_3) | (n & 0x02) << 4); }

// F after a step that moved or compared v, from the registers as that step left them and the F
// the instruction started with.
template <unsigned KIND>
uint8_t block_flags(Machine& m, uint8_t v, uint16_t delta) {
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
    // IN and OUT: S, Z, 5 and 3 from the new B as DEC B leaves them; N is bit 7 of the byte. The
    // chip adds the byte to C stepped by the direction (IN) or to L after the step (OUT): the
    // carry out of that sum is H and C, and P/V is the parity of its low three bits XOR B.
    const uint8_t b = hi(m.cpu.bc);
    const unsigned k = v + (KIND == BLOCK_IN ? (lo(m.cpu.bc) + delta) & 0xFF : lo(m.cpu.hl));
    uint8_t flags = flags_sz[b] | ((v & 0x80) ? FLAG_N : 0) | (flags_szp[(k & 7) ^ b] & FLAG_PV);
    if (k > 0xFF) flags |= FLAG_H | FLAG_C;
    return flags;
  }
}

// F when a step goes round again, as an interrupt between two steps sees it: the five extra
// T-states put bits 13 and 11 of pc (the instruction's address) into bits 5 and 3, and for the
// port forms rework P/V and H once more from B and the carry of the step.
template <unsigned KIND>
uint8_t block_repeat_flags(Machine& m, uint8_t f, uint8_t v, uint16_t pc) {
  f = static_cast<uint8_t>((f & ~FLAGS_53) | (hi(pc) & FLAGS_53));
  if constexpr (KIND == BLOCK_IN || KIND == BLOCK_OUT) {
    const uint8_t b = hi(m.cpu.bc);
    unsigned p = b;
    if (f & FLAG_C) {
      p = (v & 0x80) ? b - 1u : b + 1u;
      const bool half = (v & 0x80) ? (b & 0x0F) == 0x00 : (b & 0x0F) == 0x0F;
      f = static_cast<uint8_t>((f & ~FLAG_H) | (half ? FLAG_H : 0));
    }
    if (!(flags_szp[p & 7] & FLAG_PV)) f ^= FLAG_PV;  // flips when the three bits have odd parity
  }
  return f;
}

// The last step, or the only one: the flags of the step itself. CPI and CPD move the address
// latch on by their direction.
template <unsigned KIND>
void last_step_flags(Machine& m, const BlockStep& step, uint16_t delta) {
  set_f(m, block_flags<KIND>(m, step.value, delta));
  if constexpr (KIND == BLOCK_CP) m.cpu.memptr = static_cast<uint16_t>(m.cpu.memptr + delta);
}

// How many more steps may follow the first before one of them has written over the
// instruction's own two bytes at start (a copy or an input into its opcode); no limit for the
// kinds that write nothing to memory. A step's write lands at first + k * delta.
template <unsigned KIND>
unsigned block_steps_before_overwrite(Machine& m, uint16_t start, uint16_t delta) {
  uint16_t first;
  if constexpr (KIND == BLOCK_LD)
    first = static_cast<uint16_t>(m.cpu.de - delta);
  else if constexpr (KIND == BLOCK_IN)
    first = static_cast<uint16_t>(m.cpu.hl - delta);
  else
    return 0x10000;
  // The distance to the nearer of the two bytes, counted in the direction of the copy.
  const uint16_t to_start = static_cast<uint16_t>(delta == 1 ? start - first : first - start);
  const uint16_t to_nearer = delta == 1 ? to_start : static_cast<uint16_t>(to_start - 1);
  return to_start == (delta == 1 ? 0xFFFF : 0x0000) ? 0 : to_nearer;
}

// One step; the repeating forms (bit 4 of the opcode) go round again while the counter lasts and
// (CP kind) no byte matched. Going round is 5 more T-states with the step's address on the bus;
// it moves pc back onto the ED byte and ends the instruction, which is then fetched, decoded and
// run afresh (two opcode fetches, an interrupt possible in between), so a copy over its own
// opcode changes course as on the chip. The refetches are done here, in a loop, for as long as
// nothing could tell the difference: the slice still runs (the loop would run the next
// instruction), no address is watched, and no step has written over the instruction's two bytes.
// Going round again and again after a step whose 5 T-states of going round have been spent:
// the two opcode fetches (of bytes known not to have changed) and the next step, then its going
// round, for at most limit more steps while the slice lasts. Returns whether a step ended the
// instruction; limit is left with what remains of it.
template <unsigned KIND, bool CONTENDED>
bool go_round(Machine& m, BlockStep& step, uint16_t start, uint16_t delta, unsigned& limit, int32_t end) {
  if constexpr (KIND == BLOCK_LD && !CONTENDED) {
    // A copy with nothing waiting, the commonest long run: the same steps with the registers
    // held in locals. Each takes 8 T-states of refetches, the read and the write (3 each) and 2
    // at DE, and 5 more going round unless it was the last.
    if (limit == 0 || m.cpu.t >= end) return false;
    int32_t t = m.cpu.t;
    uint16_t hl = m.cpu.hl, de = m.cpu.de, bc = m.cpu.bc;
    uint8_t fetches = m.cpu.r_fetches;
    uint8_t v;
    uint16_t step_de;
    bool done = false;
    do {
      --limit;
      fetches = static_cast<uint8_t>(fetches + 2);
      v = m.memory[hl];
      mem_write(m, de, v);
      t += 8 + 3 + 3 + 2;
      step_de = de;
      hl = static_cast<uint16_t>(hl + delta);
      de = static_cast<uint16_t>(de + delta);
      --bc;
      if (bc == 0) {
        done = true;
        break;
      }
      t += 5;
    } while (limit != 0 && t < end);
    m.cpu.t = t;
    m.cpu.began = t - (done ? 16 : 16 + 5);  // the last step's refetch
    m.cpu.hl = hl;
    m.cpu.de = de;
    m.cpu.bc = bc;
    m.cpu.r_fetches = fetches;
    m.cpu.pc = static_cast<uint16_t>(start + 2);
    step = {v, done, step_de};
    return done;
  }
  while (limit != 0 && m.cpu.t < end) {
    --limit;
    m.cpu.began = m.cpu.t;
    bus_contend<CONTENDED>(m, start);
    m.cpu.t += 4;
    bus_contend<CONTENDED>(m, static_cast<uint16_t>(start + 1));
    m.cpu.t += 4;
    m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + 2);
    m.cpu.pc = static_cast<uint16_t>(start + 2);
    step = block_step<KIND, CONTENDED>(m, delta);
    if (step.done) return true;
    bus_idle<CONTENDED>(m, step.repeat_address, 5);
  }
  return false;
}

// How many more steps of a copy or compare touch only memory the ULA does not share: the
// instruction's own two bytes and the pages that HL (and DE) stay in; 0 if any is shared.
template <unsigned KIND>
unsigned steps_in_private_memory(Machine& m, uint16_t start, uint16_t delta) {
  if (address_contended(m, start) || address_contended(m, static_cast<uint16_t>(start + 1))) return 0;
  const auto in_page = [&](uint16_t address) -> unsigned {
    if (address_contended(m, address)) return 0;
    return delta == 1 ? 0x4000u - (address & 0x3FFFu) : (address & 0x3FFFu) + 1;
  };
  unsigned steps = in_page(m.cpu.hl);
  if constexpr (KIND == BLOCK_LD) steps = std::min(steps, in_page(m.cpu.de));
  return steps;
}

// One step; the repeating forms (bit 4 of the opcode) go round again while the counter lasts and
// (CP kind) no byte matched. Going round is 5 more T-states with the step's address on the bus;
// it moves pc back onto the ED byte and ends the instruction, which is then fetched, decoded and
// run afresh (two opcode fetches, an interrupt possible in between), so a copy over its own
// opcode changes course as on the chip. The refetches are done here, in a loop, for as long as
// nothing could tell the difference: the slice still runs (the loop would run the next
// instruction), no address is watched, and no step has written over the instruction's two bytes.
// Steps of a copy or compare that touch no shared memory run without looking for the ULA, and on
// to the end of the whole slice: nothing they do depends on where the ULA is.
template <unsigned KIND, bool CONTENDED>
void block_instruction(Machine& m, uint8_t op) {
  const uint16_t delta = (op & 0x08) ? 0xFFFF : 0x0001;
  BlockStep step = block_step<KIND, CONTENDED>(m, delta);
  if ((op & 0x10) && !step.done) {
    const uint16_t start = static_cast<uint16_t>(m.cpu.pc - 2);
    unsigned limit = m.pc_watch.armed ? 0 : block_steps_before_overwrite<KIND>(m, start, delta);
    m.cpu.memptr = static_cast<uint16_t>(start + 1);
    bus_idle<CONTENDED>(m, step.repeat_address, 5);
    bool done = false;
    if constexpr (KIND == BLOCK_LD || KIND == BLOCK_CP) {
      // The private steps' addresses: the step just made has moved HL and DE on already.
      unsigned private_steps = std::min(limit, steps_in_private_memory<KIND>(m, start, delta));
      const unsigned rest = limit - private_steps;
      done = go_round<KIND, false>(m, step, start, delta, private_steps, m.cpu.slice_end);
      limit = rest + private_steps;
    }
    if (!done) done = go_round<KIND, CONTENDED>(m, step, start, delta, limit, m.cpu.until);
    if (done) {
      last_step_flags<KIND>(m, step, delta);
      return;
    }
    m.cpu.pc = start;
    m.cpu.memptr = static_cast<uint16_t>(start + 1);  // the port forms' steps moved it
    set_f(m, block_repeat_flags<KIND>(m, block_flags<KIND>(m, step.value, delta), step.value, start));
    return;
  }
  last_step_flags<KIND>(m, step, delta);
}

}  // namespace

template <bool CONTENDED>
void ed_block_execute(Machine& m, uint8_t op) {
  switch (op & 3) {
    case BLOCK_LD: block_instruction<BLOCK_LD, CONTENDED>(m, op); break;
    case BLOCK_CP: block_instruction<BLOCK_CP, CONTENDED>(m, op); break;
    case BLOCK_IN: block_instruction<BLOCK_IN, CONTENDED>(m, op); break;
    default: block_instruction<BLOCK_OUT, CONTENDED>(m, op); break;
  }
}

template void ed_block_execute<false>(Machine& m, uint8_t op);
template void ed_block_execute<true>(Machine& m, uint8_t op);
