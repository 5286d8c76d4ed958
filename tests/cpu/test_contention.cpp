// The processor on the frame clock of the 48K: each bus cycle waits for the ULA at its own
// T-state, I/O cycles by their four patterns, the floating bus, and the interrupt's window.
// The expected numbers are worked out by hand in the comments: the first contended T-state is
// C = 14335, and a cycle in shared memory starting at C + 224 * line + p (line 0-191, p < 128)
// waits 6, 5, 4, 3, 2, 1, 0, 0 for p mod 8 = 0..7; elsewhere it does not wait.
#include <gtest/gtest.h>

#include <vector>

#include "code_runner.h"
#include "machine/scheduler.h"
#include "machine/ula_timing.h"

namespace {

constexpr int32_t C = 14335;

struct TimedCase {
  const char* name;
  uint16_t at;  // where the code goes
  std::vector<uint8_t> code;
  void (*setup)();
  int32_t start;  // frame T-state at which the instruction starts
  int32_t cost;   // T-states, waits included
};

// One instruction from start; returns the T-states it took.
int32_t time_one(const TimedCase& c) {
  load_code(c.code, c.at);
  if (c.setup) c.setup();
  cpu.t = c.start;
  cpu_execute(machine, 1);
  return cpu.t - c.start;
}

const TimedCase INSTRUCTION_CASES[] = {
    // Fetch at 0x8000 (not shared) C..C+4; the read of 0x4000 at C+4 (p = 4) waits 2, then 3.
    {"LD A,(HL) from 0x4000 at C", 0x8000, {0x7E}, [] { cpu.hl = 0x4000; }, C, 4 + 2 + 3},
    {"LD A,(HL) from 0x4000 before the display", 0x8000, {0x7E}, [] { cpu.hl = 0x4000; }, 0, 7},
    {"LD A,(HL) from 0x8000 at C", 0x8000, {0x7E}, [] { cpu.hl = 0x8000; }, C, 7},
    // A fetch at 0x4000: p = 0 waits 6; p = 6 none; p = 128 (right border) none.
    {"NOP at 0x4000 at C", 0x4000, {0x00}, nullptr, C, 6 + 4},
    {"NOP at 0x4000 at C+6", 0x4000, {0x00}, nullptr, C + 6, 4},
    {"NOP at 0x4000 at C+128", 0x4000, {0x00}, nullptr, C + 128, 4},
    {"NOP at 0x4000 at C-1", 0x4000, {0x00}, nullptr, C - 1, 4},
    {"NOP at 0x4000, second line", 0x4000, {0x00}, nullptr, C + 224, 6 + 4},
    {"NOP at 0x4000, last line", 0x4000, {0x00}, nullptr, C + 191 * 224, 6 + 4},
    {"NOP at 0x4000, after the last line", 0x4000, {0x00}, nullptr, C + 192 * 224, 4},
    // INC BC: fetch C..C+4, then two ir:1 cycles with I on the bus: with I = 0x40, at p = 4 wait
    // 2 (C+4 -> C+7), at p = 7 none (C+7 -> C+8).
    {"INC BC, I = 0x40", 0x8000, {0x03}, [] { cpu.i = 0x40; }, C, 4 + 2 + 1 + 1},
    {"INC BC, I = 0x00", 0x8000, {0x03}, [] { cpu.i = 0x00; }, C, 6},
    // JR -2 at 0x4000: fetch waits 6 (C+6..C+10); d at p = 10 waits 4 (C+14..C+17); five
    // 1-T cycles at 0x4001: p = 17 waits 5 (-> C+23), p = 23 none (-> C+24), p = 24 waits 6
    // (-> C+31), p = 31 none (-> C+32), p = 32 waits 6 (-> C+39).
    {"JR -2 at 0x4000", 0x4000, {0x18, 0xFE}, nullptr, C, 39},
    // PUSH BC, SP = 0x8000: fetch C..C+4, ir:1 (I = 0) to C+5, write 0x7FFF at p = 5 waits 1
    // (C+6..C+9), write 0x7FFE at p = 9 waits 5 (C+14..C+17).
    {"PUSH BC into 0x7FFF", 0x8000, {0xC5}, [] { cpu.sp = 0x8000; }, C, 17},
    // CALL 9000, SP = 0x8000: fetch and two reads C..C+10, 1-T cycle at 0x8002 to C+11, write
    // 0x7FFF at p = 11 waits 3 (C+14..C+17), write 0x7FFE at p = 17 waits 5 (C+22..C+25).
    {"CALL nn pushing into 0x7FFF", 0x8000, {0xCD, 0x00, 0x90}, [] { cpu.sp = 0x8000; }, C, 25},
    // LDI from 0x8000 to 0x4000: two fetches C..C+8, read to C+11, write 0x4000 at p = 11 waits
    // 3 (C+14..C+17), two 1-T cycles at 0x4000: p = 17 waits 5 (-> C+23), p = 23 none (C+24).
    {"LDI into 0x4000", 0x8000, {0xED, 0xA0}, [] { cpu.hl = 0x8000; cpu.de = 0x4000; cpu.bc = 2; }, C, 24},
    // LD A,(IX+5) with IX+5 = 0x4000: two fetches and d C..C+11, five 1-T cycles at 0x8002 to
    // C+16, read at p = 16 waits 6 (C+22..C+25).
    {"LD A,(IX+5) from 0x4000", 0x8000, {0xDD, 0x7E, 0x05}, [] { cpu.ix = 0x3FFB; }, C, 25},
    // BIT 0,(HL) with HL = 0x4000: two fetches C..C+8, read at p = 8 waits 6 (C+14..C+17),
    // 1-T cycle at p = 17 waits 5 (C+22..C+23).
    {"BIT 0,(HL) on 0x4000", 0x8000, {0xCB, 0x46}, [] { cpu.hl = 0x4000; }, C, 23},
    // DD NOP at 0x4000: the prefix's fetch waits 6 (C+6..C+10), the NOP's at p = 10 waits 4
    // (C+14..C+18).
    {"DD NOP at 0x4000", 0x4000, {0xDD, 0x00}, nullptr, C, 18},
    // The same instructions where nothing waits cost their documented totals.
    {"JR -2 at 0x8000", 0x8000, {0x18, 0xFE}, nullptr, C, 12},
    {"LD A,(IX+5) from 0x8000", 0x8000, {0xDD, 0x7E, 0x05}, [] { cpu.ix = 0x7FFB + 0x4000; }, C, 19},
    {"LDIR going round", 0x8000, {0xED, 0xB0}, [] { cpu.hl = 0x9000; cpu.de = 0xA000; cpu.bc = 2; }, 0, 21},
};

TEST(Contention, InstructionsWaitAtEachBusCycle) {
  for (const TimedCase& c : INSTRUCTION_CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(time_one(c), c.cost);
  }
}

// A long LDIR in memory the ULA does not share, started at C: every step costs 21 T-states
// (16 for the last) across the display lines, and a slice that ends in the middle of the copy
// stops at the first step boundary at or after its end, wherever that falls in a line.
TEST(Contention, LongCopyInPrivateMemoryIsNeverHeldUp) {
  constexpr int32_t STEPS = 1000;  // 21 * 999 + 16 = 20995 T-states, about 94 display lines
  const auto start_copy = [] {
    load_code({0xED, 0xB0});
    for (int i = 0; i < STEPS; ++i) machine.memory[0x9000 + i] = static_cast<uint8_t>(i * 7 + 1);
    cpu.hl = 0x9000;
    cpu.de = 0xA000;
    cpu.bc = STEPS;
    cpu.t = C;
  };
  start_copy();
  cpu_execute_until(machine, C + 21 * (STEPS - 1) + 16);
  EXPECT_EQ(cpu.t, C + 21 * (STEPS - 1) + 16);
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.bc, 0);
  EXPECT_EQ(machine.memory[0xA000 + STEPS - 1], machine.memory[0x9000 + STEPS - 1]);
  EXPECT_EQ(machine.memory[0xA000 + STEPS], 0);

  // Cut at C + 5000: steps end at C + 21k, the first at or after it is k = 239 (C + 5019).
  start_copy();
  cpu_execute_until(machine, C + 5000);
  EXPECT_EQ(cpu.t, C + 21 * 239);
  EXPECT_EQ(cpu.pc, 0x8000) << "back on the ED byte to go round again";
  EXPECT_EQ(cpu.bc, STEPS - 239);
  EXPECT_EQ(cpu.de, 0xA000 + 239);
}

// OUT (n),A from 0x8000 at C+1: fetch C+1..C+5, n read C+5..C+8, then the I/O cycle from C+8
// (p = 8) by the port's high byte (A) and its A0.
TEST(Contention, IoCyclesByTheirFourPatterns) {
  struct Case {
    const char* name;
    uint8_t a, n;
    int32_t cost;
  };
  const Case cases[] = {
      // N:1 (-> C+9), C:3 at p = 9 waits 5 (C+14..C+17).
      {"high 0x00, ULA port", 0x00, 0xFE, 16},
      // N:4.
      {"high 0x00, odd port", 0x00, 0xFF, 11},
      // C:1 at p = 8 waits 6 (-> C+15), C:3 at p = 15 none (-> C+18).
      {"high 0x40, ULA port", 0x40, 0xFE, 17},
      // C:1 x4: p = 8 waits 6 (-> C+15), p = 15 none (-> C+16), p = 16 waits 6 (-> C+23), p = 23
      // none (-> C+24).
      {"high 0x40, odd port", 0x40, 0xFF, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_code({0xD3, c.n});
    cpu.af = static_cast<uint16_t>(c.a << 8);
    machine.border_colour = 5;
    cpu.t = C + 1;
    cpu_execute(machine, 1);
    EXPECT_EQ(cpu.t - (C + 1), c.cost);
    if (!(c.n & 1)) {
      EXPECT_EQ(machine.border_colour, 0);
      EXPECT_EQ(machine.ula_write_t, cpu.t) << "the ULA takes the write at the end of the cycle";
    }
  }
}

// IN A,(0xFF) with A = 0 from 0x8000 at s: the uncontended I/O cycle runs s+7..s+11 and the data
// bus is sampled in its last T-state, s+10. The ULA has the first bitmap byte on its bus at C+3,
// then its attribute, the next byte and its attribute, then four idle T-states.
TEST(Contention, FloatingBusShowsWhatTheUlaReads) {
  struct Case {
    const char* name;
    int32_t sample;
    int expected_address;  // -1: idle, 0xFF
  };
  const Case cases[] = {
      {"first bitmap byte", C + 3, 0x4000},
      {"its attribute", C + 4, 0x5800},
      {"the next bitmap byte", C + 5, 0x4001},
      {"its attribute", C + 6, 0x5801},
      {"idle", C + 7, -1},
      {"second group", C + 11, 0x4002},
      {"before the display", C + 2, -1},
      {"second pixel row", C + 3 + 224, 0x4100},
      {"ninth pixel row's attribute", C + 4 + 8 * 224, 0x5820},
      {"last byte of the display", C + 3 + 191 * 224 + 15 * 8 + 2, 0x57FF},
      {"right border", C + 3 + 128, -1},
      {"bottom border", C + 3 + 192 * 224, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_code({0xDB, 0xFF});
    for (int a = 0x4000; a < 0x5B00; ++a) machine.memory[a] = static_cast<uint8_t>(a * 7 + 1);
    cpu.af = 0x0000;
    cpu.t = c.sample - 10;
    cpu_execute(machine, 1);
    EXPECT_EQ(cpu.t, c.sample + 1);
    const uint8_t want = c.expected_address < 0 ? 0xFF : machine.memory[c.expected_address];
    EXPECT_EQ(cpu.af >> 8, want);
    EXPECT_EQ(ula_bus_byte(machine, c.sample), want);
  }
  // A port the Kempston interface answers reads the joystick, not the bus.
  load_code({0xDB, 0x1F});
  machine.memory[0x4000] = 0x42;
  machine.kempston = 0x05;
  cpu.af = 0x0000;
  cpu.t = C + 3 - 10;
  cpu_execute(machine, 1);
  EXPECT_EQ(cpu.af >> 8, 0x05);
}

// The interrupt line is active for T-states 0-31; the processor looks at it at each instruction
// boundary, except right after EI or a prefix.
TEST(InterruptWindow, TakenAtABoundaryInsideTheWindowOnly) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    int32_t start;
    bool taken;
    int32_t t_after;
  };
  const Case cases[] = {
      // EI 23..27, the boundary after it refused; NOP 27..31: taken at 31, 13 T-states in IM 1.
      {"interrupts on from 27, taken at 31", {0xFB, 0x00}, 23, true, 31 + 13},
      // EI 24..28, NOP 28..32: the next boundary is at 32, past the window.
      {"interrupts off until 32: missed", {0xFB, 0x00}, 24, false, 32},
      {"interrupts off until 33: missed", {0xFB, 0x00}, 25, false, 33},
      // EI 20..24, NOP 24..28: taken at 28.
      {"EI, NOP from 20", {0xFB, 0x00, 0x00}, 20, true, 28 + 13},
      // EI 20..24, DD 24..28 and DD 28..32 (no interrupt after a prefix), NOP 32..36: missed.
      {"EI, DD, DD, NOP from 20", {0xFB, 0xDD, 0xDD, 0x00}, 20, false, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_code(c.code);
    cpu.iff = 0x02;  // mode 1, interrupts off
    cpu.t = c.start;
    cpu_interrupt_window(machine, TIMING_48K.interrupt_length, 0xFF);
    EXPECT_EQ(cpu.pc == 0x0038, c.taken);
    EXPECT_EQ(cpu.t, c.t_after);
  }
}

TEST(InterruptWindow, AcceptanceCostsByMode) {
  struct Case {
    const char* name;
    uint8_t iff;
    uint16_t vector;
    int32_t cost;
    uint16_t pc;
  };
  constexpr uint8_t ON = IFF1_BIT | IFF2_BIT;
  const Case cases[] = {
      {"IM 0 with 0xFF on the bus: RST 38", ON, 0xFF, 13, 0x0038},
      {"IM 1", ON | 0x02, 0xFF, 13, 0x0038},
      {"IM 2", ON | 0x04, 0xFF, 19, 0x1234},
      {"NMI", 0, VECTOR_NMI, 11, 0x0066},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_code({});
    machine.memory[0x90FF] = 0x34;
    machine.memory[0x9100] = 0x12;
    cpu.i = 0x90;
    cpu.iff = c.iff;
    cpu.t = 0;
    cpu_interrupt(machine, c.vector);
    EXPECT_EQ(cpu.t, c.cost);
    EXPECT_EQ(cpu.pc, c.pc);
  }
}

// A HALT from T-state -3: its fetch ends at 1, the first boundary in the window; the interrupt
// takes the processor past it.
TEST(InterruptWindow, HaltEndsAtTheFirstBoundary) {
  load_code({0x76});
  cpu.iff = IFF1_BIT | IFF2_BIT | 0x02;
  cpu.t = -3;
  cpu_execute_until(machine, 1);
  ASSERT_TRUE(cpu.iff & HALTED);
  cpu_interrupt_window(machine, TIMING_48K.interrupt_length, 0xFF);
  EXPECT_EQ(cpu.pc, 0x0038);
  EXPECT_EQ(machine.memory[cpu.sp] | machine.memory[cpu.sp + 1] << 8, CODE_START + 1);
  EXPECT_EQ(cpu.t, 1 + 13);
}

// One frame of NOPs, interrupts off, from the frame's start. In memory the ULA does not share: a
// NOP every 4 T-states, 17,472 of them, and 8 more in the next frame's first 32 T-states.
// From 0x4000: 3,584 NOPs up to T-state 14,336 (C+1); the next waits 5 and ends at C+10 (p =
// 10). From there every fetch starts at p = 2 mod 8, waits 4 and takes 8, to p = 130: 16 NOPs
// in each line's fetch T-states, then 24 of 4 T-states to p = 226, which is p = 2 of the next
// line: 40 NOPs a line, 7,680 over the 192 lines, ending at C + 192 * 224 + 2 = 57,345. Then
// 3,136 NOPs to 69,889: the frame overran by 1, and 8 NOPs run from 1 to 33 in the next. Each
// display line thus costs 16 NOPs, 3,072 a frame.
TEST(Contention, AFrameOfNopsInSharedAndPrivateMemory) {
  for (const uint16_t start : {uint16_t{0x8000}, uint16_t{0x4000}}) {
    SCOPED_TRACE(start);
    clear_machine();
    machine.cpu.pc = start;
    machine.cpu.sp = 0xF000;
    run_frame(machine, 1, nullptr);
    if (start == 0x8000) {
      EXPECT_EQ(cpu.pc, 0x8000 + 17472 + 8);
      EXPECT_EQ(cpu.t, 32);
    } else {
      EXPECT_EQ(cpu.pc, 0x4000 + 3584 + 7680 + 3136 + 8);
      EXPECT_EQ(cpu.t, 33);
    }
  }
}

// A write to the sound chip is timed by the T-state at which its OUT began. In shared memory the
// ULA's waits can hide that start: a fetch at p = 1 (waits 5) and one at p = 6 (waits 0) both
// end at p = 10, so it cannot be worked out backwards from where the OUT ends.
TEST(Contention, SoundChipWriteTakesTheStartOfItsOut) {
  struct OutCase {
    const char* name;
    uint16_t at;
    std::vector<uint8_t> code;
    int32_t start;
    int32_t ends;  // where the last write's OUT ends, waits included
  };
  const OutCase cases[] = {
      // D3 at p = 2 waits 4 (C+6..C+10), n at 0x4001 at p = 10 waits 4 (C+14..C+17), then the
      // I/O cycle at 0xBFFD (not shared, A0 = 1) to C+21.
      {"OUT (n),A in shared memory", 0x4000, {0xD3, 0xFD}, C + 2, C + 21},
      // ED at p = 1 waits 5 (C+6..C+10), 79 at p = 10 waits 4 (C+14..C+18), I/O to C+22.
      {"OUT (C),A in shared memory", 0x4000, {0xED, 0x79}, C + 1, C + 22},
      {"OUT (C),A in private memory", 0x8000, {0xED, 0x79}, C + 1, C + 13},
  };
  for (const OutCase& c : cases) {
    SCOPED_TRACE(c.name);
    load_code(c.code, c.at);
    cpu.af = 0xBF00;
    cpu.bc = 0xBFFD;
    machine.ay.ay_selected = 7;
    cpu.t = c.start;
    cpu_execute(machine, 1);
    EXPECT_EQ(cpu.t, c.ends);
    ASSERT_EQ(machine.sound.ay_count, 1);
    EXPECT_EQ(machine.sound.ay[0].t, c.start);
  }
  // OTIR going round: each pass is an instruction of its own, from its refetch of ED (OUTI's 16
  // T-states and 5 going round), with B already counted down in the port (0x81FD, 0x80FD).
  load_code({0xED, 0xB3});
  cpu.bc = 0x82FD;
  cpu.hl = 0x9000;
  machine.ay.ay_selected = 7;
  cpu_execute(machine, 40);
  ASSERT_EQ(machine.sound.ay_count, 2);
  EXPECT_EQ(machine.sound.ay[0].t, 0);
  EXPECT_EQ(machine.sound.ay[1].t, 21);
}

}  // namespace
