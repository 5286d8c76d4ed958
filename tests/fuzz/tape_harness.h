// The tape harness shared by the TAP and TZX targets: a machine that has typed LOAD "" and
// waits in the ROM's loader, fed one fuzz input as a tape in the deck, played through ordinary
// frames up to the deck's first stop, then run on for a frame with picture and sound.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader_messages.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"

inline Machine& tape_waiting_machine() {
  static Machine waiting;
  return waiting;
}

// Once per run: the real auto-loader on an empty tape leaves the machine in the ROM's loader.
inline void tape_harness_init() {
  fuzz_clear_machine();
  fuzz_load_rom();
  const std::string empty = fuzz_write_file("empty.tap", nullptr, 0);
  tape_load(empty.c_str(), false);
  tape_run_until_stopped(machine);
  FUZZ_CHECK(headless_record().errors.empty());
  tape_eject(machine);
  tape_waiting_machine() = machine;
}

// Plays data as the auto-loader would, after its reset and typing.
inline void tape_harness_play(bool tzx, const uint8_t* data, size_t size) {
  machine = tape_waiting_machine();
  fuzz_forget_errors();
  tape_insert(machine, std::vector<uint8_t>(data, data + size), tzx);
  machine.deck.time_limit = FUZZ_TAPE_TIME;
  tape_play(machine);
  tape_run_until_stopped(machine);
  // The deck stops at its first error: at most one message, and always one of the loaders' own.
  const char* message = tape_take_message(machine);
  FUZZ_CHECK(!message || loader_message_known(message));
  FUZZ_CHECK(tape_take_message(machine) == nullptr);
  FUZZ_CHECK(machine.tape_in == 0);
  FUZZ_CHECK(machine.deck.played_cycles <= FUZZ_TAPE_TIME);
  FUZZ_CHECK(machine.deck.block <= machine.tape.blocks.size());
  FUZZ_CHECK(machine.tape.inflated.size() <= machine.tape.blocks.size() * TAPE_MAX_INFLATED);
  // Whatever was loaded runs on, drawn and heard, with the deck free to start again.
  run_frame(machine, 0, app.audio.slots[0].samples);
  tape_run_until_stopped(machine);
}
