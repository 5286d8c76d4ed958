// The frame scheduler: 312 lines of 224 T-states a frame, with the interrupt at the frame end.
// The processor runs in slices of a line or half a line; while the tape deck plays, a slice is
// cut where the tape's next edge falls, so the edge lands on its exact T-state.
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

// Runs cycles nominal T-states. Every budget is the carried overrun plus the nominal length, so
// the clock never drifts, and a tape edge comes after the instruction that reaches its time.
void run_slice(Machine& m, int32_t cycles) {
  TapeDeck& deck = m.deck;
  while (deck.playing && deck.cycles_to_edge <= cycles && !m.pc_watch.hit) {
    const int32_t part = static_cast<int32_t>(deck.cycles_to_edge);
    if (part > 0) m.cycle_carry = cpu_execute(m, m.cycle_carry + part);
    cycles -= part;
    tape_edge(m);
  }
  if (cycles > 0) m.cycle_carry = cpu_execute(m, m.cycle_carry + cycles);
  if (deck.playing) deck.cycles_to_edge -= cycles;
}

void frame_end(Machine& m) {
  cpu_interrupt(m, 0xFF);  // the data bus floats high during the acknowledge
  ++m.frame_count;
  tape_frame_end(m);
}

}  // namespace

void run_frame(Machine& m, int no_render, int16_t* samples) {
  key_script_frame(m);
  for (int line = 0; line < FRAME_LINES; ++line) {
    if (samples) {
      run_slice(m, HALF_LINE_CYCLES);
      samples[2 * line] = audio_mix_sample(m);
      run_slice(m, HALF_LINE_CYCLES);
      samples[2 * line + 1] = audio_mix_sample(m);
    } else {
      run_slice(m, LINE_CYCLES);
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
