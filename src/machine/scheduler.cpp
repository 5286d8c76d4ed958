// The frame scheduler: the model's lines of T-states (312 of 224 on the 48K, 311 of 228 on the
// 128K), with the interrupt at the frame end. The processor runs in slices up to the next sound
// slot; while the tape deck plays, a slice is cut where the tape's next edge falls, so the edge
// lands on its exact T-state. The picture is drawn as the beam passes (video/beam.h).
#include "machine/scheduler.h"

#include "cpu/cpu.h"
#include "machine/key_script.h"
#include "machine/machine.h"
#include "media/tape.h"
#include "sound/beeper.h"
#include "video/beam.h"

namespace {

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
  beam_catch_up(m, timing.frame_cycles);
  m.cpu.t -= timing.frame_cycles;
  m.cpu.no_interrupt_at -= timing.frame_cycles;
  m.ula_write_t -= timing.frame_cycles;
  cpu_interrupt_window(m, timing.interrupt_length, 0xFF);
  ++m.frame_count;
  tape_frame_end(m);
}

}  // namespace

void run_frame(Machine& m, int no_render, int16_t* samples) {
  const Timing& timing = model_timing(m.model);
  key_script_frame(m);
  beam_frame_start(m, !no_render);
  int32_t at = 0;
  if (!samples) {
    run_slice(m, at, timing.frame_cycles);
    // The processor stopped at a watched address: the frame ends right there, unfinished, so
    // that the machine stays exactly as it stood before that instruction.
    if (m.pc_watch.hit) return;
    frame_end(m);
    return;
  }
  const int32_t slot_length = timing.frame_cycles / SAMPLES_PER_FRAME;
  const int32_t slot_remainder = timing.frame_cycles % SAMPLES_PER_FRAME;
  if (slot_remainder == 0 && timing.line_cycles == 2 * slot_length) {
    // The 48K: two slots to a line, each half a line long.
    for (int line = 0; line < timing.lines; ++line) {
      const int32_t line_start = line * timing.line_cycles;
      run_slice(m, at, line_start + slot_length);
      samples[2 * line] = audio_mix_sample(m, slot_length);
      run_slice(m, at, line_start + 2 * slot_length);
      samples[2 * line + 1] = audio_mix_sample(m, slot_length);
      if (m.pc_watch.hit) return;
    }
    frame_end(m);
    return;
  }
  // Otherwise two clocks share the frame: line ends, where the picture is drawn, and the sound's
  // slots, SAMPLES_PER_FRAME of them spread evenly over the frame's T-states (on the 128K 113 or
  // 114 T-states, the remainder spread by a running count). The processor runs to whichever
  // comes first.
  int line = 0;
  int32_t line_end = timing.line_cycles;
  int slot = 0;
  int32_t slot_start = 0;
  int32_t remainder_count = slot_remainder;
  int32_t slot_end = slot_length + (remainder_count >= SAMPLES_PER_FRAME);
  while (line < timing.lines) {
    const int32_t until = line_end < slot_end ? line_end : slot_end;
    run_slice(m, at, until);
    if (m.pc_watch.hit) return;
    if (until == slot_end) {
      samples[slot] = audio_mix_sample(m, slot_end - slot_start);
      slot_start = slot_end;
      remainder_count += slot_remainder;
      const bool longer = remainder_count >= SAMPLES_PER_FRAME;
      if (longer) remainder_count -= SAMPLES_PER_FRAME;
      slot_end = ++slot < SAMPLES_PER_FRAME ? slot_end + slot_length + longer : timing.frame_cycles + 1;
    }
    if (until == line_end) {
      ++line;
      line_end += timing.line_cycles;
    }
  }
  frame_end(m);
}

void run_frames(Machine& m, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) run_frame(m, 1, nullptr);
}
