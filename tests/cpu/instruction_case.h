// One row of an instruction table for the unprefixed and CB page tests: a few bytes of code at
// 0x8000, the registers and memory before, the registers and memory expected after, and the cost.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "test_support.h"
#include "code_runner.h"

// The registers a case starts from, named as in CpuState; whatever is left out is 0.
struct Registers {
  uint16_t af = 0, bc = 0, de = 0, hl = 0, ix = 0, iy = 0, sp = 0;
  uint16_t af_alt = 0, bc_alt = 0, de_alt = 0, hl_alt = 0;
  uint8_t iff = 0;

  CpuState state() const {
    CpuState s{};
    s.af = af, s.bc = bc, s.de = de, s.hl = hl, s.ix = ix, s.iy = iy, s.sp = sp;
    s.af_alt = af_alt, s.bc_alt = bc_alt, s.de_alt = de_alt, s.hl_alt = hl_alt;
    s.iff = iff;
    s.pc = CODE_START;
    return s;
  }
};

struct InstructionCase {
  const char* name;
  std::vector<uint8_t> code;  // placed at CODE_START, where pc starts
  Registers before;           // pc starts at CODE_START
  // Turns `before` into the expected registers; pc is first moved past the code.
  void (*expect)(CpuState&);
  int cost;  // T-states of all the instructions together
  std::vector<std::pair<uint16_t, uint8_t>> memory_before = {};
  std::vector<std::pair<uint16_t, uint8_t>> memory_after = {};
  int instructions = 1;
};

inline void nothing_else(CpuState&) {}

// Runs the case one instruction at a time: a budget of 1 lets exactly one instruction run and
// hands back 1 minus its cost.
inline void run_instruction_case(const InstructionCase& c) {
  SCOPED_TRACE(c.name);
  load_code(c.code);
  cpu = c.before.state();
  for (const auto& [address, value] : c.memory_before) machine.memory[address] = value;

  int spent = 0;
  for (int i = 0; i < c.instructions; ++i) spent += 1 - cpu_execute(machine, 1);

  CpuState want = c.before.state();
  want.pc = static_cast<uint16_t>(CODE_START + c.code.size());
  c.expect(want);
  expect_same_registers(want, cpu);
  EXPECT_EQ(spent, c.cost) << "T-states";
  for (const auto& [address, value] : c.memory_after)
    EXPECT_EQ(machine.memory[address], value) << "memory at " << address;
}
