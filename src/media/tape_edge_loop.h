// Running a tape loader's edge-waiting loop forward. While the tape plays, a loader spends nearly
// all its time in a short loop that reads port 0xFE, counts, and goes round until the tape's
// level changes. Between two edges every pass of such a loop reads the same byte, so the passes
// differ only in the count: the loop is run forward to just before the next edge in one step,
// with the registers, flags, R and the clock exactly as the passes would have left them.
//
// A loop qualifies by what its code does, not by where it is: from the instruction after the
// read back to the read, a path of at most a few instructions drawn from register loads,
// arithmetic and logic on registers, rotates, BIT, relative and absolute jumps, DJNZ and
// conditional returns that stay in the loop; no memory access but its own code, no other port.
// At most one register counts (INC, DEC or DJNZ, and nothing else reads it), and a flag the
// count sets is tested only for zero, as the loop's way out. Two reads a pass apart, with
// nothing but the count changed between them, show that the loop runs as decoded; then the
// passes up to the slice's end (the next edge) or the count's way out are made at once, each
// timed with the waits the ULA would make it take. A loop so shown is remembered with what it
// read and what its registers held: after the next edge, its first read runs it forward at
// once when it reads the same level with the same registers a pass reads, since a pass from
// there goes as the passes went then.
#pragma once
#include <cstdint>

struct Machine;

// At a read of an even port while the deck plays, from the port read itself: the clock stands at
// the end of the I/O cycle and pc after the instruction; value is the byte read, and counted
// whether the deck's loader detection counted the read.
void tape_edge_loop(Machine& m, uint16_t port, uint8_t value, bool counted);
// The tape's level changed, or the frame ended: what was seen before says nothing of the passes
// after.
void tape_edge_loop_forget(Machine& m);
