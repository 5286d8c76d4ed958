// The frame scheduler: 312 lines of 224 T-states a frame, with the interrupt at the frame end.
// run_frame drives normal running line by line; run_pulse drives tape loading pulse by pulse.
#include "machine/scheduler.h"

#include "cpu/cpu.h"
#include "host/shell.h"
#include "machine/key_script.h"
#include "machine/state.h"
#include "sound/audio.h"
#include "video/renderer.h"

namespace {

// Frame lines 40..279 are shown: framebuffer row r is frame line r + 40.
constexpr int FIRST_SHOWN_LINE = 40;
constexpr int FIRST_DISPLAY_LINE = 64;
constexpr int LAST_DISPLAY_LINE = 255;
constexpr int LAST_SHOWN_LINE = 279;

void frame_end() {
  cpu_interrupt(0xFF);  // the data bus floats high during the acknowledge
  ++machine.frame_count;
  machine.border_fill_row = 0;
  machine.frame_cycles_left = FRAME_CYCLES;
}

}  // namespace

void run_frame(int no_render, int16_t* samples) {
  machine.shell.help_shown = 0;
  key_script_frame();
  for (int line = 0; line < FRAME_LINES; ++line) {
    if (samples) {
      machine.cycle_carry = cpu_execute(machine.cycle_carry + HALF_LINE_CYCLES);
      samples[2 * line] = audio_mix_sample();
      machine.cycle_carry = cpu_execute(machine.cycle_carry + HALF_LINE_CYCLES);
      samples[2 * line + 1] = audio_mix_sample();
    } else {
      machine.cycle_carry = cpu_execute(machine.cycle_carry + LINE_CYCLES);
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

void run_pulse(int32_t cycles) {
  if (cycles == RUN_TO_FRAME_END)
    cycles = machine.frame_cycles_left;
  else if (cycles <= 0)
    return;
  if (machine.pulse_budget >= 0) {
    if (machine.pulse_budget == 0) return;
    if (cycles > machine.pulse_budget) cycles = static_cast<int32_t>(machine.pulse_budget);
    machine.pulse_budget -= cycles;
  }
  machine.tape_in ^= 1;
  while (cycles != 0) {
    const int32_t chunk = cycles < machine.frame_cycles_left ? cycles : machine.frame_cycles_left;
    machine.cycle_carry = cpu_execute(machine.cycle_carry + chunk);

    // Record the border per row for the loading stripes: the row in which this chunk began.
    int32_t row = (FRAME_CYCLES - machine.frame_cycles_left) / LINE_CYCLES - FIRST_SHOWN_LINE;
    if (row < 0) row = 0;
    if (row >= SCREEN_HEIGHT) row = SCREEN_HEIGHT - 1;
    if (row >= machine.border_fill_row) {
      for (int32_t r = machine.border_fill_row; r <= row; ++r) machine.video.border_lines[r] = machine.border_colour;
      machine.border_fill_row = row;
    }

    machine.frame_cycles_left -= chunk;
    if (machine.frame_cycles_left <= 0) {
      cpu_interrupt(0xFF);
      ++machine.frame_count;
      machine.frame_cycles_left += FRAME_CYCLES;
      machine.border_fill_row = 0;
      if (machine.frame_count == 0) {  // every 256th frame: show how the load is going
        render_screen();
        present();
      }
    }
    cycles -= chunk;
  }
}
