// The processor's instruction loop over one slice of the frame, shared by the plain loop and the
// one that watches for an address.
#pragma once
#include <cstdint>

#include "cpu/alu.h"
#include "cpu/cpu.h"

// The loop comes in two builds, each in a file of its own: the plain one (execute.cpp), and one
// that looks at pc before every instruction for the watch (execute_watched.cpp), so that a run
// without a watch runs exactly the loop it always ran. Each instruction performs its own bus
// cycles after the opcode fetch, so the clock is exact at every one of them.
template <bool WATCH>
inline void execute_slice(Machine& m) {
  while (m.cpu.t < m.cpu.until) {
    if constexpr (WATCH) {
      if (m.cpu.pc == m.pc_watch.address) {
        m.pc_watch.hit = 1;
        break;
      }
    }
    main_execute(m, bus_fetch_opcode(m));
  }
  refresh_sync(m);
}

// The loop with the watch, for cpu_execute while one is armed.
void cpu_execute_watched(Machine& m);
