// The processor's instruction loop over one slice of T-states, shared by the plain loop and
// the one that watches for an address.
#pragma once
#include <cstdint>

#include "cpu/alu.h"
#include "cpu/cpu.h"

// The loop comes in two builds, each in a file of its own: the plain one (execute.cpp), and one
// that looks at pc before every instruction for the watch (execute_watched.cpp), so that a run
// without a watch runs exactly the loop it always ran.
template <bool WATCH>
inline int32_t execute_slice(int32_t budget) {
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
          cpu.r_fetches = static_cast<uint8_t>(cpu.r_fetches + fetches);
          refresh_sync();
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

// The loop with the watch, for cpu_execute while one is armed.
int32_t cpu_execute_watched(int32_t budget);
