// Delay loops run forward. Programs wait a set time with the two tightest loops the processor
// has: DEC r / JR NZ,back to the DEC (16 T-states a pass) and DJNZ to itself (13). Each pass
// changes nothing but the counter, R and the clock, so when one has just gone round, every pass
// that goes round again is made at once. The last one, which leaves, is made too when it fits
// before the limit: the DEC reaching 0 sets the flags (and marks Q) as it does each time, and the
// jump that falls through reads its displacement and changes nothing else (the address latch
// keeps what the last jump taken left).
#pragma once
#include <algorithm>
#include <cstdint>

#include "cpu/alu.h"

namespace delay_loop_detail {

// How far the passes may go: to the slice's end when no cycle of theirs can wait (their
// addresses are outside shared memory), else, in the build that only counts, to the end of the
// stretch that build runs.
template <bool CONTENDED>
inline int32_t limit(Machine& m, bool shared) {
  if (!shared) return m.cpu.slice_end;
  return CONTENDED ? m.cpu.t : m.cpu.until;
}

// The counter is register number r (as in an opcode); every pass takes one off it. Whether the
// passes but the last were all made (the counter stands at 1).
inline bool run_forward(Machine& m, unsigned r, int32_t pass_cycles, int fetches, int32_t end) {
  if (m.pc_watch.armed || !m.loops_forward) return false;  // a watch looks at every instruction
  const uint8_t counter = reg8(m, r);
  const int32_t passes = std::min(counter - 1, (end - m.cpu.t) / pass_cycles);
  if (passes > 0) {
    set_reg8(m, r, static_cast<uint8_t>(counter - passes));
    m.cpu.t += passes * pass_cycles;
    m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + fetches * passes);
    m.forward_passes += static_cast<uint64_t>(passes);
  }
  return reg8(m, r) == 1;
}

}  // namespace delay_loop_detail

// After JR NZ,d has jumped back by 3 bytes: pc stands on the DEC r it jumped to, whose register
// is not 0 (or the jump would not have been taken).
template <bool CONTENDED>
inline void delay_loop_dec(Machine& m) {
  const uint8_t op = mem_read(m, m.cpu.pc);
  if ((op & 0xC7) != 0x05 || op == 0x35) return;  // DEC r, not DEC (HL)
  // The code's three bytes are the only addresses on the bus (the jump's idle cycles hold the
  // displacement's).
  const bool shared = address_contended(m, m.cpu.pc) || address_contended(m, static_cast<uint16_t>(m.cpu.pc + 1)) ||
                      address_contended(m, static_cast<uint16_t>(m.cpu.pc + 2));
  const unsigned r = (op >> 3) & 7;
  const int32_t end = delay_loop_detail::limit<CONTENDED>(m, shared);
  // The last pass: DEC r (4 T-states) to 0, and JR NZ falling through (7).
  if (!delay_loop_detail::run_forward(m, r, 16, 2, end) || m.cpu.t + 11 > end) return;
  const uint16_t dec = m.cpu.pc;
  m.cpu.pc = static_cast<uint16_t>(dec + 1);  // where the DEC ends, for Q
  set_reg8(m, r, alu_dec(m, 1));
  m.cpu.pc = static_cast<uint16_t>(dec + 3);
  m.cpu.t += 11;
  m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + 2);
  ++m.forward_passes;
}

// After DJNZ has jumped to itself: B is not 0.
template <bool CONTENDED>
inline void delay_loop_djnz(Machine& m) {
  const bool shared = address_contended(m, m.cpu.pc) || address_contended(m, static_cast<uint16_t>(m.cpu.pc + 1)) ||
                      address_contended(m, static_cast<uint16_t>(m.cpu.i << 8));
  const int32_t end = delay_loop_detail::limit<CONTENDED>(m, shared);
  // The last pass: DJNZ with B reaching 0 falls through (8 T-states) and sets no flags.
  if (!delay_loop_detail::run_forward(m, 0, 13, 1, end) || m.cpu.t + 8 > end) return;
  set_reg8(m, 0, 0);
  m.cpu.pc = static_cast<uint16_t>(m.cpu.pc + 2);
  m.cpu.t += 8;
  m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + 1);
  ++m.forward_passes;
}
