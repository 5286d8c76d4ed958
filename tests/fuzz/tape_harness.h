// The tape harness shared by the TAP and TZX targets: a machine that has typed LOAD "" and
// waits in the ROM's loader, fed one fuzz input as a tape with the emulation running on every
// pulse, then run on for a frame with picture and sound.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"

inline MachineState& tape_waiting_machine() {
  static MachineState waiting;
  return waiting;
}

// Once per run: the real auto-loader on an empty tape leaves the machine in the ROM's loader.
inline void tape_harness_init() {
  fuzz_clear_machine();
  fuzz_load_rom();
  const std::string empty = fuzz_write_file("empty.tap", nullptr, 0);
  tape_load(empty.c_str(), false);
  FUZZ_CHECK(headless_record().errors.empty());
  tape_waiting_machine() = machine;
}

inline bool tape_message_known(const std::string& text) {
  static const char* const known[] = {"tape file corrupt", "invalid TZX file",
                                      "TZX signature or version number invalid", "TZX format error",
                                      "hardware not supported", "unknown block in TZX file"};
  for (const char* message : known)
    if (text == message) return true;
  return false;
}

// Plays data as the auto-loader would, after its reset and typing; see tape_load for the ending.
inline void tape_harness_play(void (*play)(const uint8_t*, int32_t), const uint8_t* data, size_t size) {
  machine = tape_waiting_machine();
  fuzz_forget_errors();
  machine.pulse_budget = FUZZ_PULSE_BUDGET;
  machine.media.tape_pause_pending = 0;
  machine.tape_in = 0;
  play(data, static_cast<int32_t>(size));
  // A reader stops at its first error: at most one message, and always one of its own.
  const auto& errors = headless_record().errors;
  FUZZ_CHECK(errors.size() <= 1);
  for (const std::string& text : errors) FUZZ_CHECK(tape_message_known(text));
  FUZZ_CHECK(machine.tape_in <= 1);
  FUZZ_CHECK(machine.media.tape_pause_pending >= 0);
  FUZZ_CHECK(machine.frame_cycles_left > 0 && machine.frame_cycles_left <= FRAME_CYCLES);

  machine.pulse_budget = -1;
  machine.tape_in = 1;
  run_pulse(RUN_TO_FRAME_END);
  FUZZ_CHECK(machine.tape_in == 0 && machine.frame_cycles_left == FRAME_CYCLES);
  // Whatever was loaded runs on, drawn and heard.
  run_frame(0, machine.audio.slots[0].samples);
}
