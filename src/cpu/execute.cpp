// The Z80's execution loop: power-on state, running whole instructions against a T-state budget
// (with the one-instruction window after EI and HALT), and accepting interrupts between slices.
#include "cpu/alu.h"
#include "cpu/cpu.h"

void cpu_reset() {
  cpu = CpuState{};
  cpu.sp = 0xF000;
}

namespace {

// The loop comes in two builds: the plain one, and one that looks at pc before every
// instruction for the watch, so that a run without a watch pays nothing for it.
template <bool WATCH>
int32_t execute_slice(int32_t budget) {
  cpu.cycles_left = budget;
  // Only a prefixed instruction can cost nothing (every unprefixed opcode costs at least 4), so a
  // loop that never uses up the budget is a run of prefixed instructions; count them in a row.
  int zero_run = 0;
  // Opcode fetches for R are counted here, in a register, and handed on to R's tally in
  // r_fetches before a prefix page runs (the ED page reads and loads R), together with that
  // page's own opcode fetch, and when the call ends. Nothing on the unprefixed page reads R; what
  // it and the pages add (HALT, a prefix given back) goes straight into r_fetches, and the order
  // of additions does not matter.
  unsigned fetches = 0;
  for (;;) {
    while (cpu.cycles_left > 0) {
      if constexpr (WATCH) {
        if (cpu.pc == machine.pc_watch.address) {
          machine.pc_watch.hit = 1;
          return cpu.cycles_left;
        }
      }
      const uint8_t op = fetch_byte();
      ++fetches;
      const uint8_t cost = cycles_main[op];
      if (cost != 0) {
        cpu.cycles_left -= cost;
        zero_run = 0;
        main_execute(op);
        continue;
      }
      cpu.r_fetches = static_cast<uint8_t>(cpu.r_fetches + fetches + 1);
      fetches = 0;
      const int32_t before = cpu.cycles_left;
      main_execute(op);
      if (cpu.cycles_left != before) {
        zero_run = 0;
      } else if (++zero_run >= ZERO_COST_LIMIT) {
        // Spinning on prefixed jumps that cost nothing: give up the rest of the slice as a HALT
        // does, so that the frame goes on and the interrupt still comes.
        cpu.cycles_saved = 0;
        cpu.cycles_left = 0;
        zero_run = 0;
      }
    }
    if (!(cpu.iff & EI_PENDING)) {
      cpu.r_fetches = static_cast<uint8_t>(cpu.r_fetches + fetches);
      refresh_sync();
      return cpu.cycles_left;
    }
    // The instruction after EI has run: interrupts are on from here, and the slice gets back the
    // budget parked by EI, less the window's one T-state and whatever the instruction cost.
    cpu.iff = static_cast<uint8_t>((cpu.iff & ~EI_PENDING) | IFF1_BIT);
    cpu.cycles_left = cpu.cycles_saved - 1 + cpu.cycles_left;
  }
}

}  // namespace

int32_t cpu_execute(int32_t budget) {
  return machine.pc_watch.armed ? execute_slice<true>(budget) : execute_slice<false>(budget);
}

void cpu_interrupt(uint16_t vector) {
  // Any interrupt ends a HALT, even one that is then refused.
  if (cpu.iff & HALTED) {
    ++cpu.pc;
    cpu.iff &= static_cast<uint8_t>(~HALTED);
  }
  if (!(cpu.iff & IFF1_BIT) && vector != VECTOR_NMI) return;
  // The acknowledge cycle is an opcode fetch of its own, and refreshes like one.
  ++cpu.r_fetches;
  refresh_sync();
  cpu_push(cpu.pc);
  if (vector == VECTOR_NMI) {
    cpu.iff &= 0xDE;  // IFF2 remembers the state for RETN
    cpu.pc = cpu.memptr = 0x0066;
    return;
  }
  cpu.iff &= 0xD6;
  if (cpu.iff & 0x04) {  // mode 2: the vector table entry at I * 256 + the bus byte
    const uint16_t address = static_cast<uint16_t>(cpu.i << 8 | (vector & 0xFF));
    const uint8_t low = mem_read(address);
    cpu.pc = cpu.memptr = static_cast<uint16_t>(low | mem_read(static_cast<uint16_t>(address + 1)) << 8);
  } else if (cpu.iff & 0x02) {  // mode 1
    cpu.pc = cpu.memptr = 0x0038;
  } else if (vector <= 0xFF && (vector & 0xC7) == 0xC7) {
    // Mode 0 executes the bus byte; only an RST opcode does anything, anything else leaves pc
    // where it was (the return address has been pushed all the same).
    cpu.pc = cpu.memptr = static_cast<uint16_t>(vector & 0x38);
  }
}
