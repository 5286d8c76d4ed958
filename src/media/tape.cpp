// The tape pulse player: turns one block in the standard encoding into edges on the tape input
// while the machine runs, and keeps the silence that follows a block until the next one starts.
#include "media/tape.h"

#include "machine/scheduler.h"
#include "machine/state.h"

void tape_set_pause(uint16_t ms) {
  machine.media.tape_pause_pending = static_cast<int32_t>(ms) * TAPE_CYCLES_PER_MS;
}

void tape_flush_pause() {
  if (machine.media.tape_pause_pending != 0) {
    // Silence is level 0: the pulse flips 1 to 0, so there is an edge only if the level was high.
    machine.tape_in = 1;
    run_pulse(machine.media.tape_pause_pending);
  }
  machine.media.tape_pause_pending = 0;
}

void tape_play_block(const uint8_t* data, const TapeTimings& timings, int32_t bit_count) {
  tape_flush_pause();
  for (uint32_t i = 0; i < timings.pilot_count; ++i) run_pulse(timings.pilot_length);
  // A zero-length sync pulse is skipped without an edge (pure data blocks rely on this).
  run_pulse(timings.sync1_length);
  run_pulse(timings.sync2_length);
  for (int32_t i = 0; i < bit_count; ++i) {
    const bool one = (data[i >> 3] >> (7 - (i & 7))) & 1;
    const int32_t length = one ? timings.one_length : timings.zero_length;
    run_pulse(length);
    run_pulse(length);
  }
}
