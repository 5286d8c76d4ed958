// The frame scheduler: 312 lines of 224 T-states a frame, with the interrupt at the frame end.
// The processor runs in slices of a line or half a line; while the tape deck plays, a slice is
// cut where the tape's next edge falls, so the edge lands on its exact T-state.
#include "machine/scheduler.h"

#include "cpu/cpu.h"
#include "host/shell.h"
#include "machine/key_script.h"
#include "machine/state.h"
#include "media/tape.h"
#include "sound/audio.h"
#include "video/renderer.h"

namespace {

// Frame lines 40..279 are shown: framebuffer row r is frame line r + 40.
constexpr int FIRST_SHOWN_LINE = 40;
constexpr int FIRST_DISPLAY_LINE = 64;
constexpr int LAST_DISPLAY_LINE = 255;
constexpr int LAST_SHOWN_LINE = 279;

// Runs cycles nominal T-states. Every budget is the carried overrun plus the nominal length, so
// the clock never drifts, and a tape edge comes after the instruction that reaches its time.
void run_slice(int32_t cycles) {
  TapeDeck& deck = machine.media.deck;
  while (deck.playing && deck.cycles_to_edge <= cycles && !machine.pc_watch.hit) {
    const int32_t part = static_cast<int32_t>(deck.cycles_to_edge);
    if (part > 0) machine.cycle_carry = cpu_execute(machine.cycle_carry + part);
    cycles -= part;
    tape_edge();
  }
  if (cycles > 0) machine.cycle_carry = cpu_execute(machine.cycle_carry + cycles);
  if (deck.playing) deck.cycles_to_edge -= cycles;
}

void frame_end() {
  cpu_interrupt(0xFF);  // the data bus floats high during the acknowledge
  ++machine.frame_count;
  tape_frame_end();
}

}  // namespace

void run_frame(int no_render, int16_t* samples) {
  machine.shell.help_shown = 0;
  key_script_frame();
  for (int line = 0; line < FRAME_LINES; ++line) {
    if (samples) {
      run_slice(HALF_LINE_CYCLES);
      samples[2 * line] = audio_mix_sample();
      run_slice(HALF_LINE_CYCLES);
      samples[2 * line + 1] = audio_mix_sample();
    } else {
      run_slice(LINE_CYCLES);
    }
    // The processor stopped at a watched address: the frame ends right there, unfinished, so
    // that the machine stays exactly as it stood before that instruction.
    if (machine.pc_watch.hit) return;
    if (!no_render && line >= FIRST_SHOWN_LINE && line <= LAST_SHOWN_LINE) {
      // Whole-line resolution: the row shows the border and display memory as they stand once
      // the line's T-states have run.
      uint8_t* row = machine.video.framebuffer + (line - FIRST_SHOWN_LINE) * SCREEN_WIDTH;
      for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = machine.border_colour;
      if (line >= FIRST_DISPLAY_LINE && line <= LAST_DISPLAY_LINE)
        render_line(line - FIRST_DISPLAY_LINE, row + DISPLAY_LEFT);
    }
  }
  frame_end();
}

void run_frames(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) run_frame(1, nullptr);
}
