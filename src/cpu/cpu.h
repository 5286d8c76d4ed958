// The Z80 processor: reset, the budgeted execution loop and interrupts.
#pragma once
#include <cstdint>

struct Machine;

inline constexpr uint16_t VECTOR_NMI = 0xFFFD;

// A run of instructions that cost nothing (prefixed plain instructions) would never use up a
// budget; after this many in a row the processor gives up the rest of its slice.
inline constexpr int ZERO_COST_LIMIT = 1024;

void cpu_reset(Machine& m);
// Runs whole instructions while the budget lasts; returns the (usually 0 or negative) leftover.
int32_t cpu_execute(Machine& m, int32_t budget);
// Between two cpu_execute calls: vector is the data-bus byte, or VECTOR_NMI.
void cpu_interrupt(Machine& m, uint16_t vector);

// Instruction pages, each called right after its prefix byte has been fetched.
void cb_execute(Machine& m);
void ed_execute(Machine& m);
void dd_execute(Machine& m);
void fd_execute(Machine& m);
void ddcb_execute(Machine& m);
void fdcb_execute(Machine& m);

// The ED page's block instructions (0xA0-0xA3, 0xA8-0xAB, 0xB0-0xB3, 0xB8-0xBB), charged by
// the page; kept apart so that the page's own dispatch stays small.
void ed_block_execute(Machine& m, uint8_t op);

// Carry out an unprefixed opcode that has already been fetched and charged (the DD and FD pages
// hand their plain opcodes over to it).
void main_execute(Machine& m, uint8_t opcode);
