// The arithmetic, rotate and bit rules that the instruction pages share, plus operand fetch and
// the stack. All work on the one processor in the machine-state block.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "cpu/tables.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/ula_timing.h"

// Register operands by the number an opcode carries: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6 is the
// byte at HL, which the pages handle themselves; here it names F). Each register is a byte of its
// pair, so the operand is found by its offset inside the register file, without a branch.
// A and F are read as their own bytes, never through AF: a byte just stored into AF (LD A,r)
// would stall a read of the whole pair, since the host can hand a store on to a later load only
// when the load lies inside it.
namespace alu_detail {
inline constexpr bool LITTLE_ENDIAN_HOST = std::endian::native == std::endian::little;
constexpr uint8_t byte_offset(size_t pair_offset, bool high) {
  return static_cast<uint8_t>(pair_offset + (high == LITTLE_ENDIAN_HOST ? 1 : 0));
}
inline constexpr uint8_t REG_OFFSET[8] = {
    byte_offset(offsetof(CpuState, bc), true),  byte_offset(offsetof(CpuState, bc), false),
    byte_offset(offsetof(CpuState, de), true),  byte_offset(offsetof(CpuState, de), false),
    byte_offset(offsetof(CpuState, hl), true),  byte_offset(offsetof(CpuState, hl), false),
    byte_offset(offsetof(CpuState, af), false), byte_offset(offsetof(CpuState, af), true)};
// Register pairs by p: BC, DE, HL, SP; and for PUSH and POP, AF in place of SP.
inline constexpr uint16_t CpuState::*PAIR[4] = {&CpuState::bc, &CpuState::de, &CpuState::hl, &CpuState::sp};
inline constexpr uint16_t CpuState::*STACK_PAIR[4] = {&CpuState::bc, &CpuState::de, &CpuState::hl, &CpuState::af};
}  // namespace alu_detail

inline uint8_t reg8(const Machine& m, unsigned n) {
  return reinterpret_cast<const uint8_t*>(&m.cpu)[alu_detail::REG_OFFSET[n]];
}
inline void set_reg8(Machine& m, unsigned n, uint8_t v) {
  reinterpret_cast<uint8_t*>(&m.cpu)[alu_detail::REG_OFFSET[n]] = v;
}
inline uint16_t& pair_ref(Machine& m, unsigned p) { return m.cpu.*alu_detail::PAIR[p]; }
inline uint16_t& stack_pair_ref(Machine& m, unsigned p) { return m.cpu.*alu_detail::STACK_PAIR[p]; }

inline uint8_t reg_a(const Machine& m) { return reg8(m, 7); }
inline uint8_t reg_f(const Machine& m) { return reg8(m, 6); }
inline void set_a(Machine& m, uint8_t v) { set_reg8(m, 7, v); }
// Every instruction that computes flags writes them through set_f or set_af, which also mark
// where it ends for Q; POP AF and EX AF,AF' load F whole and mark nothing.
[[gnu::always_inline]] inline void set_f(Machine& m, uint8_t v) {
  set_lo(m.cpu.af, v);
  m.cpu.q_pc = m.cpu.pc;
}
inline void set_af(Machine& m, unsigned a, uint8_t f) {
  m.cpu.af = static_cast<uint16_t>(a << 8 | f);
  m.cpu.q_pc = m.cpu.pc;
}
// Q as the one-byte instruction just fetched (SCF or CCF) sees it: F if the instruction before
// it computed flags, 0 if not (a DD or FD prefix in between computed none, and ended a byte
// earlier).
inline uint8_t q_before(Machine& m) { return m.cpu.q_pc == static_cast<uint16_t>(m.cpu.pc - 1) ? reg_f(m) : 0; }
inline uint8_t carry(const Machine& m) { return reg_f(m) & FLAG_C; }

// Every opcode fetch (M1 cycle) also refreshes a row of dynamic memory, and the refresh address
// counter is R: its low seven bits count up and wrap, bit 7 stays as LD R,A left it. Each fetch
// counts into r_fetches, and refresh_sync adds them to R; only the low seven bits of the sum
// matter, so r_fetches may wrap.
inline void refresh_sync(Machine& m) {
  m.cpu.r = static_cast<uint8_t>((m.cpu.r & 0x80) | ((m.cpu.r + m.cpu.r_fetches) & 0x7F));
  m.cpu.r_fetches = 0;
}
// ---- Bus cycles ----
// Every memory access, I/O cycle and internal cycle moves the frame clock on by its length as the
// instruction performs it. A cycle that starts with an address in memory the ULA shares first
// waits the ULA's delay at that T-state; the ULA looks at the address bus alone, so the internal
// cycles that only put an address on the bus (addr:1) wait too.
// The helpers on every instruction's path are always built into it (the compiler would otherwise
// leave some, such as the two-byte fetch, out of line in the long pages).
// Every instruction comes in two builds: CONTENDED, which looks for the ULA's delay at each
// cycle, and the plain one, for stretches of the frame in which the ULA holds nothing up (the
// loop picks the build by the T-state; see execute_slice.h), where each cycle only counts.
// A single cycle's wait is one look-up, built in where the cycle is; the waits of a run of
// internal cycles stay out of line (not as cold code, which the compiler would build for size,
// since a program running in shared memory waits at nearly every cycle).
void bus_wait(Machine& m);
void bus_wait_each(Machine& m, int count);  // count 1-T cycles, each waiting
void bus_io_odd_contended(Machine& m, uint16_t port);  // an odd port's cycle, in the waiting build
template <bool CONTENDED>
[[gnu::always_inline]] inline void bus_contend(Machine& m, uint16_t address) {
  if constexpr (CONTENDED) {
    if (address_contended(m, address)) m.cpu.t += ula_delay(m, m.cpu.t);
  }
}
// An opcode fetch (M1): 4 T-states at pc, and a row of memory refreshed.
// The loop that carries pc and the fetch count in registers gives them; they are stored too.
template <bool CONTENDED>
[[gnu::always_inline]] inline uint8_t bus_fetch_opcode_at(Machine& m, uint16_t pc, uint8_t fetches) {
  bus_contend<CONTENDED>(m, pc);
  m.cpu.t += 4;
  m.cpu.r_fetches = static_cast<uint8_t>(fetches + 1);
  m.cpu.pc = static_cast<uint16_t>(pc + 1);
  return mem_read(m, pc);
}
template <bool CONTENDED>
[[gnu::always_inline]] inline uint8_t bus_fetch_opcode(Machine& m) {
  return bus_fetch_opcode_at<CONTENDED>(m, m.cpu.pc, m.cpu.r_fetches);
}
template <bool CONTENDED>
[[gnu::always_inline]] inline uint8_t bus_read(Machine& m, uint16_t address) {
  bus_contend<CONTENDED>(m, address);
  m.cpu.t += 3;
  return mem_read(m, address);
}
// A write to shared memory, where the screens are: the wait, then the picture drawn up to the
// write before the byte lands.
void bus_write_shared(Machine& m, uint16_t address, uint8_t value);
template <bool CONTENDED>
[[gnu::always_inline]] inline void bus_write(Machine& m, uint16_t address, uint8_t value) {
  if constexpr (CONTENDED) {
    if (address_contended(m, address)) [[unlikely]] {
      bus_write_shared(m, address, value);
      return;
    }
  }
  m.cpu.t += 3;
  mem_write(m, address, value);
}
// count internal cycles of 1 T-state, each with address on the bus.
template <bool CONTENDED>
[[gnu::always_inline]] inline void bus_idle(Machine& m, uint16_t address, int count) {
  if (CONTENDED && address_contended(m, address)) [[unlikely]]
    bus_wait_each(m, count);
  else
    m.cpu.t += count;
}
// Internal cycles with the refresh address (I in the high byte) on the bus.
template <bool CONTENDED>
inline void bus_ir(Machine& m, int count) { bus_idle<CONTENDED>(m, static_cast<uint16_t>(m.cpu.i << 8), count); }

// The 4 T-states of an I/O cycle. The port's high byte on the bus is contended as an address
// would be, and the ULA (ports with A0 = 0) holds the cycle up after its first T-state:
//   high byte uncontended, A0 = 0: N:1, C:3      high byte contended, A0 = 0: C:1, C:3
//   high byte uncontended, A0 = 1: N:4           high byte contended, A0 = 1: C:1 x4
// (N: no wait; C: the ULA's delay at that T-state first). The device is read or written when the
// cycle has ended, with the frame clock at its end: the processor samples the data bus in the
// cycle's last T-state, clock - 1.
// An even port is the ULA's own, read or written by every tape loader and every keyboard scan:
// its cycle is built in where the instruction is.
template <bool CONTENDED>
inline void bus_io_cycle(Machine& m, uint16_t port) {
  if constexpr (CONTENDED) {
    if (port & 0x0001) {
      bus_io_odd_contended(m, port);
      return;
    }
    if (address_contended(m, port)) m.cpu.t += ula_delay(m, m.cpu.t);
    m.cpu.t += 1;
    m.cpu.t += ula_delay(m, m.cpu.t) + 3;
  } else {
    m.cpu.t += 4;
  }
}
template <bool CONTENDED>
inline uint8_t bus_in(Machine& m, uint16_t port) {
  bus_io_cycle<CONTENDED>(m, port);
  return port_in(m, port);
}
template <bool CONTENDED>
inline void bus_out(Machine& m, uint16_t port, uint8_t value) {
  bus_io_cycle<CONTENDED>(m, port);
  port_out(m, port, value);
}

// Operand bytes follow the opcode, each a 3-T-state read at pc; 16-bit operands low byte first.
template <bool CONTENDED>
[[gnu::always_inline]] inline uint8_t fetch_byte(Machine& m) { return bus_read<CONTENDED>(m, m.cpu.pc++); }
template <bool CONTENDED>
[[gnu::always_inline]] inline uint16_t fetch_word(Machine& m) {
  const uint8_t low = fetch_byte<CONTENDED>(m);
  return static_cast<uint16_t>(low | fetch_byte<CONTENDED>(m) << 8);
}
// X + d with a signed d; the chip's address latch keeps the sum.
template <bool CONTENDED>
inline uint16_t fetch_displaced(Machine& m, uint16_t base) {
  m.cpu.memptr = static_cast<uint16_t>(base + static_cast<int8_t>(fetch_byte<CONTENDED>(m)));
  return m.cpu.memptr;
}

// The high byte goes first, to sp - 1.
template <bool CONTENDED>
[[gnu::always_inline]] inline void cpu_push(Machine& m, uint16_t w) {
  bus_write<CONTENDED>(m, --m.cpu.sp, hi(w));
  bus_write<CONTENDED>(m, --m.cpu.sp, lo(w));
}
template <bool CONTENDED>
[[gnu::always_inline]] inline uint16_t cpu_pop(Machine& m) {
  const uint8_t low = bus_read<CONTENDED>(m, m.cpu.sp++);
  return static_cast<uint16_t>(low | bus_read<CONTENDED>(m, m.cpu.sp++) << 8);
}

// Condition by y: NZ, Z, NC, C, PO, PE, P, M.
inline bool condition(Machine& m, unsigned y) {
  constexpr uint8_t mask[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
  const bool set = reg_f(m) & mask[y >> 1];
  return (y & 1) ? set : !set;
}

// 8-bit arithmetic and logic on A. Bits 5 and 3 of F are those of the result (the flag tables
// carry them), except for CP, which takes them from the operand.
[[gnu::always_inline]] inline void alu_add_carry(Machine& m, uint8_t v, unsigned c) {
  const unsigned a = reg_a(m), s = a + v + c, res = s & 0xFF;
  uint8_t f = flags_sz[res];
  if ((a ^ v ^ res) & 0x10) f |= FLAG_H;
  if (((a ^ v) & 0x80) == 0 && ((res ^ v) & 0x80)) f |= FLAG_PV;
  if (s > 0xFF) f |= FLAG_C;
  set_af(m, res, f);
}
inline uint8_t sub_flags(unsigned a, uint8_t v, unsigned c, unsigned& res) {
  const int s = static_cast<int>(a) - v - static_cast<int>(c);
  res = static_cast<unsigned>(s) & 0xFF;
  uint8_t f = flags_sz[res] | FLAG_N;
  if ((a ^ v ^ res) & 0x10) f |= FLAG_H;
  if (((a ^ v) & 0x80) && ((res ^ a) & 0x80)) f |= FLAG_PV;
  if (s < 0) f |= FLAG_C;
  return f;
}
inline void alu_add(Machine& m, uint8_t v) { alu_add_carry(m, v, 0); }
inline void alu_adc(Machine& m, uint8_t v) { alu_add_carry(m, v, carry(m)); }
[[gnu::always_inline]] inline void alu_sub(Machine& m, uint8_t v) {
  unsigned res;
  const uint8_t f = sub_flags(reg_a(m), v, 0, res);
  set_af(m, res, f);
}
inline void alu_sbc(Machine& m, uint8_t v) {
  unsigned res;
  const uint8_t f = sub_flags(reg_a(m), v, carry(m), res);
  set_af(m, res, f);
}
inline void alu_cp(Machine& m, uint8_t v) {
  unsigned res;
  set_f(m, static_cast<uint8_t>((sub_flags(reg_a(m), v, 0, res) & ~FLAGS_53) | (v & FLAGS_53)));
}
inline void alu_and(Machine& m, uint8_t v) {
  const uint8_t a = reg_a(m) & v;
  set_af(m, a, flags_szp[a] | FLAG_H);
}
inline void alu_xor(Machine& m, uint8_t v) {
  const uint8_t a = reg_a(m) ^ v;
  set_af(m, a, flags_szp[a]);
}
inline void alu_or(Machine& m, uint8_t v) {
  const uint8_t a = reg_a(m) | v;
  set_af(m, a, flags_szp[a]);
}
// The eight operations by the opcode's y field: ADD ADC SUB SBC AND XOR OR CP.
inline void alu_op(Machine& m, unsigned y, uint8_t v) {
  switch (y) {
    case 0: alu_add(m, v); break;
    case 1: alu_adc(m, v); break;
    case 2: alu_sub(m, v); break;
    case 3: alu_sbc(m, v); break;
    case 4: alu_and(m, v); break;
    case 5: alu_xor(m, v); break;
    case 6: alu_or(m, v); break;
    default: alu_cp(m, v); break;
  }
}

// 8-bit increment and decrement: keep the carry; bits 5 and 3 from the result.
inline uint8_t alu_inc(Machine& m, uint8_t x) {
  const uint8_t res = static_cast<uint8_t>(x + 1);
  uint8_t f = (reg_f(m) & FLAG_C) | flags_sz[res];
  if ((res & 0x0F) == 0) f |= FLAG_H;
  if (res == 0x80) f |= FLAG_PV;
  set_f(m, f);
  return res;
}
inline uint8_t alu_dec(Machine& m, uint8_t x) {
  const uint8_t res = static_cast<uint8_t>(x - 1);
  uint8_t f = (reg_f(m) & FLAG_C) | flags_sz[res] | FLAG_N;
  if ((res & 0x0F) == 0x0F) f |= FLAG_H;
  if (res == 0x7F) f |= FLAG_PV;
  set_f(m, f);
  return res;
}

// 16-bit arithmetic. The adder works a byte at a time, so bits 5 and 3 come from the high byte
// of the sum; the address latch is left holding the first operand plus one.
[[gnu::always_inline]] inline uint16_t alu_add16(Machine& m, uint16_t x, uint16_t v) {
  const unsigned s = static_cast<unsigned>(x) + v;
  m.cpu.memptr = static_cast<uint16_t>(x + 1);
  uint8_t f = static_cast<uint8_t>((reg_f(m) & (FLAG_S | FLAG_Z | FLAG_PV)) | ((s >> 8) & FLAGS_53));
  if ((x ^ v ^ s) & 0x1000) f |= FLAG_H;
  if (s > 0xFFFF) f |= FLAG_C;
  set_f(m, f);
  return static_cast<uint16_t>(s);
}
[[gnu::always_inline]] inline void alu_adc16(Machine& m, uint16_t v) {
  const unsigned old = m.cpu.hl, s = old + v + carry(m), res = s & 0xFFFF;
  m.cpu.memptr = static_cast<uint16_t>(old + 1);
  uint8_t f = static_cast<uint8_t>(((res >> 8) & (FLAG_S | FLAGS_53)) | (res == 0 ? FLAG_Z : 0));
  if ((old ^ v ^ res) & 0x1000) f |= FLAG_H;
  if (((old ^ v) & 0x8000) == 0 && ((res ^ v) & 0x8000)) f |= FLAG_PV;
  if (s > 0xFFFF) f |= FLAG_C;
  m.cpu.hl = static_cast<uint16_t>(res);
  set_f(m, f);
}
[[gnu::always_inline]] inline void alu_sbc16(Machine& m, uint16_t v) {
  const unsigned old = m.cpu.hl;
  const int s = static_cast<int>(old) - v - carry(m);
  const unsigned res = static_cast<unsigned>(s) & 0xFFFF;
  m.cpu.memptr = static_cast<uint16_t>(old + 1);
  uint8_t f = static_cast<uint8_t>(((res >> 8) & (FLAG_S | FLAGS_53)) | (res == 0 ? FLAG_Z : 0) | FLAG_N);
  if ((old ^ v ^ res) & 0x1000) f |= FLAG_H;
  if (((old ^ v) & 0x8000) && ((res ^ old) & 0x8000)) f |= FLAG_PV;
  if (s < 0) f |= FLAG_C;
  m.cpu.hl = static_cast<uint16_t>(res);
  set_f(m, f);
}

// Rotates and shifts by the y field: RLC RRC RL RR SLA SRA SLL SRL. Returns the result and puts
// the carry out (0 or 1) into k; RL and RR take the carry flag as it stands.
[[gnu::always_inline]] inline uint8_t rot_apply(Machine& m, unsigned y, uint8_t x, uint8_t& k) {
  switch (y) {
    case 0: k = x >> 7; return static_cast<uint8_t>(x << 1 | x >> 7);            // rot_rlc
    case 1: k = x & 1; return static_cast<uint8_t>(x >> 1 | x << 7);             // rot_rrc
    case 2: k = x >> 7; return static_cast<uint8_t>(x << 1 | carry(m));           // rot_rl
    case 3: k = x & 1; return static_cast<uint8_t>(x >> 1 | carry(m) << 7);       // rot_rr
    case 4: k = x >> 7; return static_cast<uint8_t>(x << 1);                     // rot_sla
    case 5: k = x & 1; return static_cast<uint8_t>((x >> 1) | (x & 0x80));       // rot_sra
    case 6: k = x >> 7; return static_cast<uint8_t>(x << 1 | 1);                 // rot_sll
    default: k = x & 1; return static_cast<uint8_t>(x >> 1);                     // rot_srl
  }
}
// CB page: F = S, Z, parity and bits 5 and 3 of the result, plus the carry out.
[[gnu::always_inline]] inline void rot_flags(Machine& m, uint8_t res, uint8_t k) { set_f(m, flags_szp[res] | k); }
// RLCA, RRCA, RLA, RRA, after A has been rotated: S, Z and P/V kept; H and N cleared; bits 5
// and 3 from the new A.
inline void acc_rot_flags(Machine& m, uint8_t k) {
  set_f(m, static_cast<uint8_t>((reg_f(m) & (FLAG_S | FLAG_Z | FLAG_PV)) | (reg_a(m) & FLAGS_53) | k));
}

// BIT n: S, Z and P/V from the tested bit alone, H set, the carry kept. Bits 5 and 3 come from
// `shown`: the register itself for BIT n,r, but for the memory forms the high byte of the address
// latch, which is all the chip has on its internal bus at that point.
[[gnu::always_inline]] inline void bit_test(Machine& m, unsigned n, uint8_t x, uint8_t shown) {
  const uint8_t tested = flags_szp[x & (1u << n)] & ~FLAGS_53;
  set_f(m, static_cast<uint8_t>((reg_f(m) & FLAG_C) | tested | FLAG_H | (shown & FLAGS_53)));
}

// EI turns interrupts on at once, but none is accepted at the end of EI itself: the boundary
// right after it is marked as one at which the processor does not look at the interrupt line.
inline void cpu_ei(Machine& m) {
  m.cpu.iff |= IFF1_BIT | IFF2_BIT;
  m.cpu.no_interrupt_at = m.cpu.t;
}
inline void cpu_di(Machine& m) { m.cpu.iff &= static_cast<uint8_t>(~(IFF1_BIT | IFF2_BIT)); }
// The halted processor goes on fetching (and ignoring) the opcode at pc every 4 T-states to keep
// memory refreshed, each fetch counting in R and waiting for the ULA as any fetch does; it
// does so up to the end of the slice.
inline void cpu_halted_cycles(Machine& m) {
  if (m.cpu.t >= m.cpu.until) return;
  if (!address_contended(m, m.cpu.pc)) {
    const int32_t fetches = (m.cpu.until - m.cpu.t + 3) / 4;
    m.cpu.t += 4 * fetches;
    m.cpu.r_fetches = static_cast<uint8_t>(m.cpu.r_fetches + fetches);
    return;
  }
  while (m.cpu.t < m.cpu.until) {
    bus_contend<true>(m, m.cpu.pc);
    m.cpu.t += 4;
    ++m.cpu.r_fetches;
  }
}
// HALT: back onto the opcode, halted for the rest of the slice. Each later slice fetches the
// same HALT again, which is one more halted fetch; only an interrupt moves pc past it.
inline void cpu_halt(Machine& m) {
  --m.cpu.pc;
  m.cpu.iff |= HALTED;
  cpu_halted_cycles(m);
}
