// The Z80 processor: reset, the execution loop on the frame clock, and interrupts.
#pragma once
#include <cstdint>

struct Machine;

inline constexpr uint16_t VECTOR_NMI = 0xFFFD;

void cpu_reset(Machine& m);
// Runs whole instructions while the frame clock (m.cpu.t) is below until; returns until less
// the clock where it stopped (0 or negative: the last instruction's overrun).
int32_t cpu_execute_until(Machine& m, int32_t until);
// The same for budget T-states from where the clock stands.
int32_t cpu_execute(Machine& m, int32_t budget);
// Accepts an interrupt now, with its bus cycles (13 T-states in modes 0 and 1, 19 in mode 2, 11
// for the NMI): vector is the data-bus byte, or VECTOR_NMI. A maskable one is refused while
// interrupts are off; any one ends a HALT.
void cpu_interrupt(Machine& m, uint16_t vector);
// The interrupt line held active from the frame's start until the clock reaches length: the
// processor looks at it at each instruction boundary (not right after EI or a DD/FD prefix) and
// accepts it at the first where interrupts are on; with interrupts off all the while, or inside
// a long instruction, it misses it. A HALT ends at the first boundary in the window.
void cpu_interrupt_window(Machine& m, int32_t length, uint8_t vector);

// Instruction pages, each called right after its prefix byte has been fetched (the CB and ED
// pages are built into the main page's loop instead: cpu/cb_page.h, cpu/ed_page.h). Each comes
// in two builds: CONTENDED, which waits for the ULA at every bus cycle, and the plain one for
// stretches of the frame in which nothing waits.
template <bool CONTENDED = true>
void dd_execute(Machine& m);
template <bool CONTENDED = true>
void fd_execute(Machine& m);
template <bool CONTENDED = true>
void ddcb_execute(Machine& m);
template <bool CONTENDED = true>
void fdcb_execute(Machine& m);

// The ED page's block instructions (0xA0-0xA3, 0xA8-0xAB, 0xB0-0xB3, 0xB8-0xBB); kept apart so
// that the page's own dispatch stays small.
template <bool CONTENDED = true>
void ed_block_execute(Machine& m, uint8_t op);

// Carry out an unprefixed opcode that has already been fetched (the DD and FD pages hand their
// plain opcodes over to it).
template <bool CONTENDED = true>
void main_execute(Machine& m, uint8_t opcode);
// Instructions, each fetched and carried out, up to the end of the stretch (m.cpu.until); with
// WATCH, it stops before the watched address instead (setting the watch's hit).
template <bool WATCH, bool CONTENDED>
void main_stretch(Machine& m);
