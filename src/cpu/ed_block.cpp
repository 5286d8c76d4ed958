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
  uint8_t value;  // the byte moved or compared
  bool done;      // the counter has run out, or (CP kind) the byte matched A
};

// One step of a block instruction; delta is +1 or -1 as a 16-bit step. F is not touched here: it
// is set once, after the last step made in one call, by block_flags. With UNALIASED the caller
// has made sure that no RAM bank shows at two addresses, so a copy writes one place only.
template <unsigned KIND, bool UNALIASED = false>
BlockStep block_step(Machine& m, uint16_t delta) {
  if constexpr (KIND == BLOCK_LD) {
    const uint8_t v = mem_read(m, m.cpu.hl);
    if constexpr (UNALIASED) {
      if (m.cpu.de & 0xC000) m.memory[m.cpu.de] = v;
    } else {
      mem_write(m, m.cpu.de, v);
    }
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
// (CP kind) no byte matched. Going round costs 5 more T-states, moves pc back onto the ED byte
// and ends the instruction, which is then fetched, decoded and charged afresh (two fetches for
// R, an interrupt possible in between), so a copy over its own opcode changes course as on the
// chip. The refetches are done here, in a loop, for as long as nothing could tell the difference:
// the slice still has T-states (the loop would run the next instruction: more than 5 left when
// going round), no address is watched, and no step has written over the instruction's two bytes.
template <unsigned KIND>
void block_instruction(Machine& m, uint8_t op) {
  const uint16_t delta = (op & 0x08) ? 0xFFFF : 0x0001;
  BlockStep step = block_step<KIND>(m, delta);
  if ((op & 0x10) && !step.done) {
    const uint16_t start = static_cast<uint16_t>(m.cpu.pc - 2);
    const int32_t again = 5 + cycles_ed[op];  // going round, then the next step
    const int32_t left = m.cpu.cycles_left;
    unsigned limit = 0;
    if (left > 5 && !m.pc_watch.armed)
      limit = std::min(static_cast<unsigned>((left - 6) / again) + 1, block_steps_before_overwrite<KIND>(m, start, delta));
    m.cpu.memptr = static_cast<uint16_t>(start + 1);
    unsigned refetches = 0;
    if (!m.paging.aliased) {
      while (refetches < limit) {
        ++refetches;
        step = block_step<KIND, true>(m, delta);
        if (step.done) break;
      }
    } else {
      while (refetches < limit) {
        ++refetches;
        step = block_step<KIND>(m, delta);
        if (step.done) break;
      }
    }
    m.cpu.cycles_left = left - static_cast<int32_t>(refetches) * again;
    m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + 2 * refetches);
    if (!step.done) {
      m.cpu.cycles_left -= 5;
      m.cpu.pc = start;
      m.cpu.memptr = static_cast<uint16_t>(start + 1);  // the port forms' steps moved it
      set_f(m, block_repeat_flags<KIND>(m, block_flags<KIND>(m, step.value, delta), step.value, start));
      return;
    }
  }
  // The last step, or the only one: the flags of the step itself. CPI and CPD move the address
  // latch on by their direction.
  set_f(m, block_flags<KIND>(m, step.value, delta));
  if constexpr (KIND == BLOCK_CP) m.cpu.memptr = static_cast<uint16_t>(m.cpu.memptr + delta);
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
