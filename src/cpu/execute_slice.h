// The processor's instruction loop over one slice of the frame, shared by the plain loop and the
// one that watches for an address.
#pragma once
#include <algorithm>
#include <cstdint>

#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "video/beam.h"

// The longest instruction, in T-states, when nothing waits (DDCB and the (X+d) read-modify-write
// forms; a block instruction goes round within this too).
inline constexpr int32_t LONGEST_INSTRUCTION = 23;

// Instructions of one build up to the end of the stretch (m.cpu.until).
template <bool WATCH, bool CONTENDED>
inline void execute_stretch(Machine& m) {
  main_stretch<WATCH, CONTENDED>(m);
}

// The loop comes in two builds, each in a file of its own: the plain one (execute.cpp), and one
// that looks at pc before every instruction for the watch (execute_watched.cpp), so that a run
// without a watch runs exactly the loop it always ran. Each instruction performs its own bus
// cycles after the opcode fetch, so the clock is exact at every one of them. Where no cycle of an
// instruction can fall in the ULA's fetch T-states (all of the border and the rest of each
// display line) the instructions run in the build that does not look for delays, whose clock
// comes out the same.
template <bool WATCH>
inline void execute_slice(Machine& m) {
  const int32_t until = m.cpu.until;
  m.cpu.slice_end = until;
  const Timing& timing = model_timing(m.model);
  // The display line whose fetch stretch is the next one (or the current one), and the window of
  // instruction starts around it that need the waiting build: from LONGEST_INSTRUCTION before
  // the stretch (an instruction starting earlier ends its bus cycles before it) to its end.
  int32_t line = ula_first_fetch_line(timing, m.cpu.t);
  int32_t window_start = ula_fetch_start(timing, line) - LONGEST_INSTRUCTION;
  while (m.cpu.t < until) {
    if constexpr (WATCH) {
      if (m.pc_watch.hit) break;
    }
    if (line >= ULA_DISPLAY_LINES || m.cpu.t < window_start) {
      // The ULA fetches nothing in the stretch: with the picture drawn up to here, a write to
      // the screen in it shows wherever the ULA fetches after it, with no look at the beam.
      beam_catch_up(m, m.cpu.t);
      m.cpu.until = line >= ULA_DISPLAY_LINES ? until : std::min(until, window_start);
      execute_stretch<WATCH, false>(m);
      continue;
    }
    const int32_t window_end = window_start + LONGEST_INSTRUCTION + ULA_FETCH_CYCLES;
    if (m.cpu.t < window_end) {
      m.cpu.until = std::min(until, window_end);
      execute_stretch<WATCH, true>(m);
      continue;
    }
    ++line;
    window_start += timing.line_cycles;
  }
  m.cpu.until = until;
  refresh_sync(m);
}

// The loop with the watch, for cpu_execute while one is armed.
void cpu_execute_watched(Machine& m);
