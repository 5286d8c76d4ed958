// The frame scheduler: 312 lines of 224 T-states a frame, with the interrupt at the frame end.
// The processor runs on the frame clock up to the end of each line or half line; while the tape
// deck plays, a slice is cut where the tape's next edge falls, so the edge lands on its exact
// T-state.
#include "machine/scheduler.h"

#include "cpu/cpu.h"
#include "machine/key_script.h"
#include "machine/machine.h"
#include "media/tape.h"
#include "sound/beeper.h"
#include "video/renderer.h"

namespace {

// Frame lines 40..279 are shown: framebuffer row r is frame line r + 40.
constexpr int FIRST_SHOWN_LINE = 40;
constexpr int FIRST_DISPLAY_LINE = 64;
constexpr int LAST_DISPLAY_LINE = 255;
constexpr int LAST_SHOWN_LINE = 279;

// Runs the processor from the frame T-state at (where the last slice ended) up to to. Each slice
// ends at the first instruction boundary at or past its end, so the clock never drifts, and a
// tape edge comes after the instruction that reaches its time.
void run_slice(Machine& m, int32_t& at, int32_t to) {
  TapeDeck& deck = m.deck;
  while (deck.playing && deck.cycles_to_edge <= to - at && !m.pc_watch.hit) {
    const int32_t edge = at + static_cast<int32_t>(deck.cycles_to_edge);
    cpu_execute_until(m, edge);
    at = edge;
    tape_edge(m);
  }
  cpu_execute_until(m, to);
  if (deck.playing) deck.cycles_to_edge -= to - at;
  at = to;
}

// The frame clock starts again from the overrun of the last instruction; the interrupt line goes
// active for its first T-states (the data bus floats high during the acknowledge).
void frame_end(Machine& m) {
  const Timing& timing = model_timing(m.model);
  m.cpu.t -= timing.frame_cycles;
  m.cpu.no_interrupt_at -= timing.frame_cycles;
  m.ula_write_t -= timing.frame_cycles;
  cpu_interrupt_window(m, timing.interrupt_length, 0xFF);
  ++m.frame_count;
  tape_frame_end(m);
}

}  // namespace

void run_frame(Machine& m, int no_render, int16_t* samples) {
  key_script_frame(m);
  int32_t at = 0;
  for (int line = 0; line < FRAME_LINES; ++line) {
    const int32_t line_start = line * LINE_CYCLES;
    if (samples) {
      run_slice(m, at, line_start + HALF_LINE_CYCLES);
      samples[2 * line] = audio_mix_sample(m);
      run_slice(m, at, line_start + LINE_CYCLES);
      samples[2 * line + 1] = audio_mix_sample(m);
    } else {
      run_slice(m, at, line_start + LINE_CYCLES);
    }
    // The processor stopped at a watched address: the frame ends right there, unfinished, so
    // that the machine stays exactly as it stood before that instruction.
    if (m.pc_watch.hit) return;
    if (!no_render && line >= FIRST_SHOWN_LINE && line <= LAST_SHOWN_LINE) {
      // Whole-line resolution: the row shows the border and display memory as they stand once
      // the line's T-states have run.
      uint8_t* row = m.video.framebuffer + (line - FIRST_SHOWN_LINE) * SCREEN_WIDTH;
      for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = m.border_colour;
      if (line >= FIRST_DISPLAY_LINE && line <= LAST_DISPLAY_LINE)
        render_line(m, line - FIRST_DISPLAY_LINE, row + DISPLAY_LEFT);
    }
  }
  frame_end(m);
}

void run_frames(Machine& m, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) run_frame(m, 1, nullptr);
}
