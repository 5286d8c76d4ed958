// The frame scheduler: the model's lines of T-states (312 of 224 on the 48K, 311 of 228 on the
// 128K), with the interrupt at the frame end. The processor runs the frame in one slice; while
// the tape deck plays, a slice is cut where the tape's next edge falls, so the edge lands on its
// exact T-state. The picture is drawn as the beam passes (video/beam.h), and the sound is mixed
// from the writes recorded with their T-states (sound/beeper.h).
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
  sound_frame_start(m, samples != nullptr);
  int32_t at = 0;
  run_slice(m, at, timing.frame_cycles);
  // The processor stopped at a watched address: the frame ends right there, unfinished, so
  // that the machine stays exactly as it stood before that instruction; the samples whose
  // slots have passed are made.
  if (m.pc_watch.hit) {
    sound_mix_until(m, m.cpu.t, samples);
    return;
  }
  sound_frame_end(m, samples);
  frame_end(m);
}

void run_frames(Machine& m, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) run_frame(m, 1, nullptr);
}
