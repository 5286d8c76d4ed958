// A program that times one loop by the frame interrupt, run with the loop in memory the ULA shares
// (0x6000) and in memory it does not (0x8000), over 150 frames (three seconds of the 48K). The
// expected counts are worked out by hand below from the ULA's rules: the first contended T-state
// is C = 14335; a bus cycle at 0x4000-0x7FFF starting at C + 224 * line + p (line 0-191, p < 128)
// waits 6, 5, 4, 3, 2, 1, 0, 0 for p mod 8 = 0..7, and nothing elsewhere; a frame is 69,888
// T-states; an IM 2 interrupt is accepted at the first instruction boundary of the frame and
// takes 19 T-states.
//
// The program (setup, handler and table in uncontended memory, stack at 0xC000, I = 0xFE):
//
//   0x9000 setup:   DI                  F3           4
//                   LD SP,0xC000        31 00 C0    10
//                   LD A,0xFE           3E FE        7
//                   LD I,A              ED 47        9
//                   IM 2                ED 5E        8
//                   LD HL,0xA000        21 00 A0    10   where the counts go
//                   LD B,151            06 97        7   151 interrupts, then stop
//                   LD DE,0             11 00 00    10
//                   EI                  FB           4
//                   JP loop             C3 lo hi    10   = 79 T-states from frame T 0
//
//   loop:           INC DE              13           6   pc:4, ir:1 x2
//                   JP loop             C3 lo hi    10   pc:4, pc+1:3, pc+2:3   = 16 a pass
//
//   0xFE00-0xFF00:  0x91 (257 bytes)    whatever byte the bus floats, the handler is 0x9191
//
//   0x9191 handler: LD (HL),E           73           7
//                   INC HL              23           6
//                   LD (HL),D           72           7
//                   INC HL              23           6
//                   LD DE,0             11 00 00    10
//                   DEC B               05           4
//                   JR Z,done           28 02        7   (not taken)
//                   EI                  FB           4
//                   RET                 C9          10   = 61, and 80 with the acceptance
//          done:    DI                  F3
//                   JR $                18 FE        spins with interrupts off
//
// The table at 0xA000 receives the passes counted in frame 0 (from the setup on) and in frames
// 1-150; the 151st interrupt stores frame 150's count and stops the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/cpu_state.h"
#include "machine/scheduler.h"
#include "test_support.h"

namespace {

constexpr uint16_t SETUP = 0x9000;
constexpr uint16_t HANDLER = 0x9191;
constexpr uint16_t DONE = HANDLER + 12;  // DI, then the JR $ the program stops on
constexpr uint16_t TABLE = 0xA000;
constexpr int FRAMES = 150;

void load_program(uint16_t loop) {
  const auto lo = static_cast<uint8_t>(loop & 0xFF);
  const auto hi = static_cast<uint8_t>(loop >> 8);
  const std::vector<uint8_t> setup = {0xF3, 0x31, 0x00, 0xC0, 0x3E, 0xFE, 0xED, 0x47, 0xED, 0x5E, 0x21, 0x00,
                                      0xA0, 0x06, 0x97, 0x11, 0x00, 0x00, 0xFB, 0xC3, lo,   hi};
  const std::vector<uint8_t> body = {0x13, 0xC3, lo, hi};
  const std::vector<uint8_t> handler = {0x73, 0x23, 0x72, 0x23, 0x11, 0x00, 0x00, 0x05,
                                        0x28, 0x02, 0xFB, 0xC9, 0xF3, 0x18, 0xFE};
  std::copy(setup.begin(), setup.end(), machine.memory + SETUP);
  std::copy(body.begin(), body.end(), machine.memory + loop);
  std::copy(handler.begin(), handler.end(), machine.memory + HANDLER);
  std::fill(machine.memory + 0xFE00, machine.memory + 0xFF01, uint8_t{0x91});
}

uint16_t stored_count(int frame) {
  return static_cast<uint16_t>(machine.memory[TABLE + 2 * frame] | machine.memory[TABLE + 2 * frame + 1] << 8);
}

// Frames 0-151 from frame T 0 with the program at its setup: the 151st interrupt, at the start
// of frame 151, stores the last count and leaves the program spinning with interrupts off.
void run_program(uint16_t loop) {
  clear_machine();
  std::fill(machine.memory + 0x4000, machine.memory + 0x10000, uint8_t{0});
  load_program(loop);
  machine.cpu.pc = SETUP;
  machine.cpu.t = 0;
  for (int frame = 0; frame <= FRAMES + 3; ++frame) run_frame(machine, 1, nullptr);
}

// In uncontended memory every pass is 16 T-states. Frame 0: the first INC DE starts at 79 and
// the ones at 79 + 16k for k = 0..4363 start inside the frame (79 + 16 * 4363 = 69887): 4364
// passes; that INC DE ends at 69893, where the interrupt is taken (5 T-states into frame 1).
// From then on each frame gives the loop 69,888 - 80 = 69,808 T-states = 16 * 4363 between two
// acceptances, and since 80 and 69,888 are both multiples of 16, the passes keep their place in
// the frame (INC DE at 15 mod 16): exactly 4363 passes every frame.
//
// At 0x6000 every fetch and operand read of the loop waits for the ULA; the two ir:1 cycles of
// INC DE do not (I = 0xFE). Call the loop's contended cycles A (INC DE's fetch, then its two
// 1-T cycles), B (JP's fetch), R1 and R2 (JP's operand reads). Inside a line's 128 fetch
// T-states each one that starts at p mod 8 = 0..5 is let go at p mod 8 = 6; in steady state:
//     A  at p = 6 mod 8: fetch to 10, ir:1 x2 to 12
//     B  at 12 = 4 mod 8: waits 2, runs 14-18
//     R1 at 18 = 2 mod 8: waits 4, runs 22-25
//     R2 at 25 = 1 mod 8: waits 5, runs 30-33
//     A  at 33 = 1 mod 8: waits 5, starts at 38
// one contended cycle in each of the line's 16 groups of 8 T-states: 32 T-states a pass, 4
// passes in the 128 T-states. The first contended cycle to start at or after p = 0 takes
// group 0 whatever came before (one that starts at p = 7 goes at once and is back on 6 by the
// next cycle), so a line is fixed by which of A, B, R1, R2 takes group 0; group 15 (p = 126)
// then holds the cycle three after it. The 96 T-states from the end of the fetch to the next
// line's p = 0 run at 16 a pass. Group 0 = A, the program's case: group 15 is R2 at p = 126,
// ending at 129; INC DE's fetch at 129, 145, 161, 177, 193, 209, 225; the last reaches the next
// line at p = 1 and waits to 6: group 0 = A again. So every display line is 224 T-states and
// 10 passes: 4 in the fetch T-states (groups 0, 4, 8, 12) and 6 after. (The other three
// starts keep their own group 0 from line to line the same way, also 10 passes a line.)
//
// Frame 0: INC DE at 79 + 16k, 15 mod 16; C = 14335 is 15 mod 16 too, so the INC DE at 14335
// (p = 0) is the first contended cycle of line 0 and takes group 0. Before it: 79 .. 14319, 891
// passes. Lines 0-190: 1910 passes. Line 191 (C + 191 * 224 = 57119): 4 in its fetch T-states,
// then INC DE from 57119 + 129 = 57248 every 16 up to 69872: 790 passes. 891 + 1910 + 4 + 790
// = 3595. The INC DE at 69888 is interrupted before it starts (0 T-states over).
// Frames 1-150: the handler ends at 80 and INC DE starts again at 80, 96, .. 14320: 891 passes;
// the one at 14336 (p = 1) takes group 0, so the display and the bottom are as in frame 0:
// 891 + 1910 + 4 + 790 = 3595, and the next interrupt again comes at 0.
struct LoopCase {
  const char* where;
  uint16_t loop;
  uint16_t first_frame;  // passes from the setup to the first interrupt
  uint16_t each_frame;   // passes between two interrupts
};

const LoopCase LOOP_CASES[] = {
    {"uncontended memory", 0x8000, 4364, 4363},
    {"contended memory", 0x6000, 3595, 3595},
};

TEST(ContendedLoop, PassesBetweenInterruptsOverThreeSecondsMatchTheCountsWorkedOutByHand) {
  for (const LoopCase& c : LOOP_CASES) {
    SCOPED_TRACE(c.where);
    run_program(c.loop);
    EXPECT_EQ(stored_count(0), c.first_frame);
    int wrong = 0;
    for (int frame = 1; frame <= FRAMES; ++frame) {
      if (stored_count(frame) != c.each_frame) {
        ADD_FAILURE() << "frame " << frame << ": " << stored_count(frame) << " passes, expected " << c.each_frame;
        if (++wrong == 5) break;
      }
    }
    EXPECT_EQ(stored_count(FRAMES + 1), 0) << "the program stopped after frame 150's count";
    EXPECT_FALSE(machine.cpu.iff & IFF1_BIT);
    EXPECT_EQ(machine.cpu.pc, DONE + 1) << "spinning in the handler's stop";
  }
}

// The loop alone at 0x6000 from the display's first line with INC DE arriving at p = 1 (the
// program's steady state): the clock stops at the boundary 224 * n T-states later, where the
// INC DE of line n arrives at its p = 1, having made 10 passes a line.
TEST(ContendedLoop, EachDisplayLineTakesTenPasses) {
  constexpr int32_t C = 14335;
  for (const int lines : {1, 2, 7, 100, 191}) {
    SCOPED_TRACE(lines);
    clear_machine();
    std::fill(machine.memory + 0x4000, machine.memory + 0x10000, uint8_t{0});
    load_program(0x6000);
    machine.cpu.pc = 0x6000;
    machine.cpu.i = 0xFE;
    machine.cpu.de = 0;
    machine.cpu.t = C + 1;
    cpu_execute_until(machine, C + 1 + 224 * lines);
    EXPECT_EQ(machine.cpu.t, C + 1 + 224 * lines);
    EXPECT_EQ(machine.cpu.pc, 0x6000);
    EXPECT_EQ(machine.cpu.de, 10 * lines);
  }
}

}  // namespace
