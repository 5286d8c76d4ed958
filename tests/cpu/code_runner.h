// Hand-assembled code for the processor page tests: bytes placed at 0x8000 on a cleared machine
// and run through cpu_execute on budgets that expose an instruction's exact cost.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "test_support.h"

inline constexpr uint16_t CODE_START = 0x8000;

// A cleared machine with every key released, the bytes at `at` and pc on the first of them.
inline void load_code(const std::vector<uint8_t>& bytes, uint16_t at = CODE_START) {
  clear_machine();
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
  uint16_t address = at;
  for (uint8_t b : bytes) machine.memory[address++] = b;
  cpu.pc = at;
  cpu.sp = 0xF000;
}

// Runs on a budget of exactly `cost` T-states: the code must use it up to the last T-state and
// stop with pc at `end`. Code that costs nothing is followed by the NOP behind it (memory is
// zero), so then the budget is that NOP's 4 and pc ends one byte further on.
inline void run_expecting(int cost, uint16_t end) {
  const bool free_code = cost == 0;
  EXPECT_EQ(cpu_execute(machine, free_code ? 4 : cost), 0) << "T-states differ from " << cost;
  EXPECT_EQ(cpu.pc, static_cast<uint16_t>(free_code ? end + 1 : end)) << "pc after the code";
}

// One row of an instruction table: code at 0x8000, registers set after loading, expectations
// checked after running, the whole cost and where pc ends.
struct CodeCase {
  const char* name;
  std::vector<uint8_t> code;
  void (*setup)();
  void (*check)();
  int cost;
  uint16_t end;
};

inline void run_case(const CodeCase& c) {
  SCOPED_TRACE(c.name);
  load_code(c.code);
  c.setup();
  run_expecting(c.cost, c.end);
  c.check();
}

// Every register and flip-flop but R, which counts opcode fetches and has tests of its own; not
// the T-state counters or the hidden address latch either.
inline void expect_same_registers(const CpuState& want, const CpuState& got) {
  EXPECT_EQ(want.af, got.af);
  EXPECT_EQ(want.bc, got.bc);
  EXPECT_EQ(want.de, got.de);
  EXPECT_EQ(want.hl, got.hl);
  EXPECT_EQ(want.ix, got.ix);
  EXPECT_EQ(want.iy, got.iy);
  EXPECT_EQ(want.pc, got.pc);
  EXPECT_EQ(want.sp, got.sp);
  EXPECT_EQ(want.af_alt, got.af_alt);
  EXPECT_EQ(want.bc_alt, got.bc_alt);
  EXPECT_EQ(want.de_alt, got.de_alt);
  EXPECT_EQ(want.hl_alt, got.hl_alt);
  EXPECT_EQ(want.iff, got.iff);
  EXPECT_EQ(want.i, got.i);
}

// Registers with distinct, non-trivial values, so that a wrong operand or target shows.
inline void fill_registers() {
  cpu.af = 0x5A00;
  cpu.bc = 0x9005;
  cpu.de = 0x9100;
  cpu.hl = 0x9200;
  cpu.ix = 0xA010;
  cpu.iy = 0xB020;
  cpu.sp = 0xC000;
  cpu.af_alt = 0x1122;
  cpu.bc_alt = 0x3344;
  cpu.de_alt = 0x5566;
  cpu.hl_alt = 0x7788;
  cpu.i = 0x3F;
  cpu.r = 0x11;
}
