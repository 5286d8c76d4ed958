// The execution loop: budgets and leftovers on the frame clock, EI, HALT, interrupts in every
// mode, and reset.
#include <gtest/gtest.h>

#include "code_runner.h"
#include "machine/scheduler.h"

namespace {

// Runs small programs through cpu_execute, cpu_interrupt, cpu_interrupt_window, cpu_reset and
// run_frames, and checks what each leaves behind: the returned leftover of the T-state budget,
// cpu.t, the PC, the words pushed on the stack and the bits of cpu.iff. Memory outside the loaded
// bytes reads as NOPs. Interrupt tests set the mode field of cpu.iff by hand: 0x02 for mode 1,
// 0x04 for mode 2 and nothing for mode 0.
constexpr uint8_t NOP = 0x00, HALT = 0x76, DI = 0xF3, EI = 0xFB;

// Reads a little-endian word, low byte at address; the second address wraps, so 0xFFFF pairs with
// 0x0000.
uint16_t stacked_word(uint16_t address) {
  return static_cast<uint16_t>(machine.memory[address] | machine.memory[static_cast<uint16_t>(address + 1)] << 8);
}

}  // namespace

TEST(CpuExecute, BudgetsAndLeftovers) {
  struct Case {
    int32_t budget;
    int32_t leftover;
    uint16_t pc_after;
  };
  // NOPs everywhere (memory is zero): each costs 4, the last one may overrun the budget.
  const Case cases[] = {{0, 0, CODE_START},      {-5, -5, CODE_START},    {1, -3, CODE_START + 1},
                        {8, 0, CODE_START + 2},  {9, -3, CODE_START + 3}, {224, 0, CODE_START + 56}};
  // The expected clock of budget minus leftover holds only because load_code leaves cpu.t at zero.
  // An instruction starts only while budget remains: 0 and -5 run nothing, 1 runs one NOP for 1 -
  // 4 = -3, 9 runs three for -3, and 224 runs exactly 56.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    load_code({});
    EXPECT_EQ(cpu_execute(machine, c.budget), c.leftover);
    EXPECT_EQ(cpu.t, c.budget - c.leftover) << "the clock stands where the last NOP ended";
    EXPECT_EQ(cpu.pc, c.pc_after);
  }
}

// The interrupt line is not looked at right after EI: the instruction after it runs first.
TEST(CpuExecute, EiRunsTheNextInstructionBeforeAnInterrupt) {
  load_code({EI, NOP, NOP});
  EXPECT_EQ(cpu_execute(machine, 4), 0) << "a slice may end right after EI";
  EXPECT_EQ(cpu.pc, CODE_START + 1);
  EXPECT_EQ(cpu.iff & (IFF1_BIT | IFF2_BIT), IFF1_BIT | IFF2_BIT);

  cpu.iff |= 0x02;  // mode 1
  // The NOP after EI runs before acceptance, so the clock shows 4 for EI, 4 for the NOP and 13 for
  // the mode 1 acceptance, and the pushed return address is the second NOP's.
  cpu_interrupt_window(machine, 32, 0xFF);
  EXPECT_EQ(cpu.pc, 0x0038) << "accepted after the NOP";
  EXPECT_EQ(stacked_word(cpu.sp), CODE_START + 2);
  EXPECT_EQ(cpu.t, 8 + 13);
}

TEST(CpuExecute, EiThenHaltFetchesUntilTheSliceEnds) {
  load_code({EI, HALT});
  EXPECT_EQ(cpu_execute(machine, 100), 0) << "EI, HALT, then 23 halted fetches of 4";
  EXPECT_EQ(cpu.pc, CODE_START + 1);
  EXPECT_EQ(cpu.iff & (IFF1_BIT | HALTED), IFF1_BIT | HALTED);
}

TEST(CpuExecute, EiThenDiCostsLikeTwoPlainInstructions) {
  // Two NOPs give the reference leftover and PC for each budget, and EI then DI must match them,
  // so the EI neither stretches nor cuts the slice. At 10, both runs go one NOP further, 12
  // T-states for -2.
  for (int32_t budget : {8, 10, 100}) {
    SCOPED_TRACE(budget);
    load_code({NOP, NOP});
    const int32_t plain = cpu_execute(machine, budget);
    const uint16_t plain_pc = cpu.pc;
    load_code({EI, DI});
    EXPECT_EQ(cpu_execute(machine, budget), plain);
    EXPECT_EQ(cpu.pc, plain_pc);
    EXPECT_EQ(cpu.iff & (IFF1_BIT | IFF2_BIT), 0);
  }
}

TEST(CpuExecute, EiWithInterruptsAlreadyOnEndsTheSliceAsAnyInstruction) {
  load_code({EI, NOP});
  cpu.iff = IFF1_BIT | IFF2_BIT;
  EXPECT_EQ(cpu_execute(machine, 4), 0);
  EXPECT_EQ(cpu.pc, CODE_START + 1) << "the NOP after EI did not run";
  EXPECT_EQ(cpu.iff, IFF1_BIT | IFF2_BIT);
}

// Halted, the processor fetches at the HALT every 4 T-states to the end of each slice.
TEST(CpuExecute, HaltedProcessorGivesUpEverySlice) {
  load_code({HALT, 0x3C});  // HALT; INC A
  EXPECT_EQ(cpu_execute(machine, 1), -3) << "the HALT's own fetch";
  // Later budgets fill with halted fetches of 4. 4, 224 and 69888 divide by 4 and return 0, while
  // 3 overruns to -1. The INC A behind the HALT never runs, so A stays 0.
  for (int32_t budget : {4, 224, 69888, 3}) {
    EXPECT_EQ(cpu_execute(machine, budget), budget == 3 ? -1 : 0) << budget;
    EXPECT_EQ(cpu.t % 4, 0);
    EXPECT_EQ(cpu.pc, CODE_START);
    EXPECT_EQ(cpu.af, 0);
  }
  EXPECT_TRUE(cpu.iff & HALTED);
}

TEST(CpuInterrupt, EndsHaltEvenWhenRefused) {
  load_code({DI, HALT});
  cpu.sp = 0x9000;
  cpu_execute(machine, 100);
  ASSERT_TRUE(cpu.iff & HALTED);
  // The DI left interrupts off, so this one is refused. It still ends HALT: the PC moves past the
  // HALT byte, SP stays at 0x9000 and the byte below it is untouched.
  cpu_interrupt(machine, 0xFF);
  EXPECT_EQ(cpu.pc, CODE_START + 2);
  EXPECT_FALSE(cpu.iff & HALTED);
  EXPECT_EQ(cpu.sp, 0x9000) << "nothing pushed";
  EXPECT_EQ(machine.memory[0x8FFF], 0);
}

TEST(CpuInterrupt, RefusedWhileDisabled) {
  load_code({});
  cpu.pc = 0x8123;
  cpu.sp = 0x9000;
  cpu.iff = 0x02;  // mode 1, disabled
  cpu_interrupt(machine, 0xFF);
  EXPECT_EQ(cpu.pc, 0x8123);
  EXPECT_EQ(cpu.sp, 0x9000);
  EXPECT_EQ(cpu.iff, 0x02);
}

TEST(CpuInterrupt, ModesAndBusValues) {
  struct Case {
    const char* name;
    uint8_t iff;
    uint16_t vector;
    uint8_t i;
    uint16_t pc_after;
  };
  constexpr uint8_t ON = IFF1_BIT | IFF2_BIT;
  // In mode 0 only an RST on the bus jumps: 0xC7 to 0x0000, 0xD7 to 0x0010, 0xFF to 0x0038. 0x00
  // and 0xCD leave the PC at 0x8123, though the return address is still pushed. Mode 2 reads its
  // target at cpu.i as high byte and the bus value as low byte, so 0x90FF gives 0x1234 and 0xFFFF
  // takes its high byte from 0x0000.
  const Case cases[] = {
      {"mode 1", ON | 0x02, 0xFF, 0, 0x0038},
      {"mode 0 RST 38", ON, 0xFF, 0, 0x0038},
      {"mode 0 RST 00", ON, 0xC7, 0, 0x0000},
      {"mode 0 RST 10", ON, 0xD7, 0, 0x0010},
      {"mode 0 no RST on the bus", ON, 0x00, 0, 0x8123},
      {"mode 0 not an RST", ON, 0xCD, 0, 0x8123},
      {"mode 2", ON | 0x04, 0xFF, 0x90, 0x1234},
      {"mode 2 even vector", ON | 0x04, 0x40, 0x90, 0x5678},
      {"mode 2 wraps from FFFF to 0000", ON | 0x04, 0xFF, 0xFF, 0xABCD},
      {"mode field 3 acts as mode 2", ON | 0x06, 0xFF, 0x90, 0x1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_code({});
    machine.memory[0x90FF] = 0x34;
    machine.memory[0x9100] = 0x12;
    machine.memory[0x9040] = 0x78;
    machine.memory[0x9041] = 0x56;
    machine.memory[0xFFFF] = 0xCD;
    machine.memory[0x0000] = 0xAB;
    cpu.pc = 0x8123;
    cpu.sp = 0xA000;
    cpu.iff = c.iff;
    cpu.i = c.i;
    cpu_interrupt(machine, c.vector);
    EXPECT_EQ(cpu.pc, c.pc_after);
    EXPECT_EQ(cpu.sp, 0x9FFE);
    EXPECT_EQ(stacked_word(0x9FFE), 0x8123);
    EXPECT_EQ(cpu.iff, c.iff & IM_BITS) << "both flip-flops cleared, mode kept";
  }
}

TEST(CpuInterrupt, Mode1FromHaltReturnsPastTheHalt) {
  load_code({EI, HALT});
  // Mode 1 with both flip-flops off; the EI turns them on before the HALT, so the later interrupt
  // is accepted from the halted state.
  cpu.iff = 0x02;
  cpu.sp = 0xA000;
  cpu_execute(machine, 100);
  cpu_interrupt(machine, 0xFF);
  EXPECT_EQ(cpu.pc, 0x0038);
  EXPECT_EQ(stacked_word(cpu.sp), CODE_START + 2);
  EXPECT_EQ(cpu.iff & (IFF1_BIT | IFF2_BIT | HALTED), 0);
}

TEST(CpuInterrupt, NonMaskable) {
  for (uint8_t iff : {uint8_t{0x00}, uint8_t{IFF1_BIT | IFF2_BIT | 0x02}}) {
    SCOPED_TRACE(static_cast<int>(iff));
    load_code({});
    cpu.pc = 0x8123;
    cpu.sp = 0xA000;
    cpu.iff = iff;
    cpu_interrupt(machine, VECTOR_NMI);
    EXPECT_EQ(cpu.pc, 0x0066);
    EXPECT_EQ(stacked_word(0x9FFE), 0x8123);
    EXPECT_EQ(cpu.sp, 0x9FFE);
    EXPECT_EQ(cpu.iff, iff & ~IFF1_BIT) << "IFF2 and the mode survive";
  }
}

TEST(CpuReset, PowerOnValues) {
  // Every field gets a nonzero value, so each check shows that reset wrote it.
  machine.cpu = CpuState{0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888,
                         0x9999, 0xAAAA, 0xBBBB, 0xCCCC, 0xA9, 0x12, 0x34, -7, 99, 77, 55, 0x5678, 3, 0x2A00, -11};
  cpu_reset(machine);
  CpuState want{};
  want.sp = 0xF000;
  expect_same_registers(want, cpu);
  EXPECT_EQ(cpu.t, 0);
  EXPECT_EQ(cpu.until, 0);
  EXPECT_EQ(cpu.slice_end, 0);
  EXPECT_EQ(cpu.memptr, 0);
  EXPECT_EQ(cpu.r_fetches, 0);
  EXPECT_EQ(cpu.q_pc, 0xFFFF) << "no instruction has computed flags";
  EXPECT_EQ(cpu.began, 0);
}

// DD C3 nn is a JP that costs its prefix too: a loop of it uses up every slice, and frames go on.
TEST(CpuExecute, PrefixedJumpToItselfCostsFourteen) {
  load_code({0xDD, 0xC3, 0x00, 0x80});
  EXPECT_EQ(cpu_execute(machine, 224), 0) << "16 jumps of 14";
  EXPECT_EQ(cpu.pc, CODE_START);
  // The PC never leaves the loop, yet run_frames must still count three frames.
  run_frames(machine, 3);
  EXPECT_EQ(machine.frame_count, 3);
  EXPECT_EQ(cpu.pc, CODE_START);
}
