// The Z80's register file and frame clock, plus the flag and interrupt-state bit masks.
#pragma once
#include <cstdint>

struct CpuState {
  uint16_t af, bc, de, hl;
  uint16_t ix, iy;
  uint16_t pc, sp;
  uint16_t af_alt, bc_alt, de_alt, hl_alt;
  uint8_t iff;  // IFF1_BIT | IM_BITS | IFF2_BIT | HALTED
  uint8_t i;
  uint8_t r;  // refresh: the low seven bits count opcode fetches, bit 7 only LD R,A sets
  // The frame clock: the T-state within the frame, counted from the start of the interrupt,
  // moved on by every bus cycle as the instruction performs it (so it is exact at each memory
  // and port access). The scheduler takes the frame length off at each interrupt.
  int32_t t;
  int32_t until;  // the running stretch ends at the first instruction boundary at or past this T-state
  // The end of the whole slice, of which until marks off one stretch of a single build: steps of
  // a block copy or compare that touch no shared memory wait for nothing, so they may go on
  // past the stretch's end up to here.
  int32_t slice_end;
  // The T-state of an instruction boundary at which no interrupt may be accepted: the one right
  // after EI, or after a DD or FD prefix (which is not an instruction of its own).
  int32_t no_interrupt_at;
  // The chip's hidden address latch (WZ): the last address computed for a jump, an indexed or
  // absolute access, a port, or a 16-bit sum. It is never read directly, but BIT n,(HL) shows
  // its high byte in flag bits 5 and 3.
  uint16_t memptr;
  // Opcode fetches not yet added to R: counting is the commonest thing the processor does, so
  // fetches are tallied here and folded into R where R is read or loaded and when cpu_execute
  // returns. Between cpu_execute calls it is always 0.
  uint8_t r_fetches;
  // Q, the latch in which the ALU assembles new flags, is F after an instruction that computed
  // flags and 0 after one that computed none (loads, jumps, POP AF and EX AF,AF' among them);
  // SCF and CCF show it in bits 5 and 3. It is kept as the address at which the last instruction
  // that computed flags ended: Q = F exactly when the running instruction starts there, since no
  // instruction that computes flags also jumps. Setting it costs a flag write a store, and the
  // instructions that compute none nothing.
  uint16_t q_pc;
  // The T-state at which the running instruction began: its first opcode fetch (a DD or FD
  // prefix's, for an instruction after one), or a repeating block instruction's refetch. A device
  // written by the instruction's I/O cycle can take its time from here.
  int32_t began;

  bool operator==(const CpuState&) const = default;
};

// A stop before one address, for running a program up to a point of interest. While armed, the
// processor compares pc before every instruction; on a match it sets hit and ends the slice
// without executing the instruction there (and every later slice, until disarmed, runs nothing).
struct PcWatch {
  uint8_t armed;
  uint8_t hit;
  uint16_t address;

  bool operator==(const PcWatch&) const = default;
};

// Bits of F, the low byte of af.
inline constexpr uint8_t FLAG_C = 0x01;   // carry
inline constexpr uint8_t FLAG_N = 0x02;   // set by subtractions
inline constexpr uint8_t FLAG_PV = 0x04;  // parity or overflow
inline constexpr uint8_t FLAG_3 = 0x08;   // undocumented: bit 3 of the result (or operand)
inline constexpr uint8_t FLAG_H = 0x10;   // half carry
inline constexpr uint8_t FLAG_5 = 0x20;   // undocumented: bit 5 of the result (or operand)
inline constexpr uint8_t FLAG_Z = 0x40;   // zero
inline constexpr uint8_t FLAG_S = 0x80;   // sign
inline constexpr uint8_t FLAGS_53 = FLAG_5 | FLAG_3;  // the two undocumented bits, copied together

// Bits of iff.
inline constexpr uint8_t IFF1_BIT = 0x01;    // maskable interrupts accepted
inline constexpr uint8_t IM_BITS = 0x06;     // interrupt mode << 1
inline constexpr uint8_t IFF2_BIT = 0x08;    // interrupt flip-flop 2
inline constexpr uint8_t HALTED = 0x80;      // standing on a HALT

// The byte halves of a register pair: the first-named register is the high byte.
inline constexpr uint8_t hi(uint16_t pair) { return static_cast<uint8_t>(pair >> 8); }
inline constexpr uint8_t lo(uint16_t pair) { return static_cast<uint8_t>(pair); }
inline constexpr void set_hi(uint16_t& pair, uint8_t value) { pair = static_cast<uint16_t>((pair & 0x00FF) | (value << 8)); }
inline constexpr void set_lo(uint16_t& pair, uint8_t value) { pair = static_cast<uint16_t>((pair & 0xFF00) | value); }
