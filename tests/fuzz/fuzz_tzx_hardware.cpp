// Fuzz target: TZX hardware-information blocks (0x33) on a 48K and on a 128K machine waiting in
// the ROM's loader. Byte 0 picks the machine (bit 0); the rest follows a 0x33 ID, so the tape
// opens with a hardware block (entry count, entries) and whatever the input holds after it is
// read as further blocks. What the block list says about the 128K must match what the deck does.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader_messages.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "media/media.h"
#include "media/tape.h"

namespace {

Machine waiting[2];  // 48K, 128K: LOAD "" typed, in the ROM's loader, no tape

void make_waiting(Machine& out, Model model) {
  fuzz_clear_machine();
  fuzz_load_rom();
  if (model != machine.model) machine_set_model(machine, model);
  const std::string empty = fuzz_write_file("empty.tap", nullptr, 0);
  tape_load(empty.c_str(), false);
  tape_run_until_stopped(machine);
  FUZZ_CHECK(headless_record().errors.empty());
  tape_eject(machine);
  FUZZ_CHECK(machine.model == model);
  out = machine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  make_waiting(waiting[0], Model::Spectrum48);
  make_waiting(waiting[1], Model::Spectrum128);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool on_128k = (data[0] & 1) != 0;
  std::vector<uint8_t> tape{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20, 0x33};
  tape.insert(tape.end(), data + 1, data + size);

  machine = waiting[on_128k ? 1 : 0];
  fuzz_forget_errors();
  tape_insert(machine, tape, true);
  const std::vector<TapeBlock>& blocks = machine.tape.blocks;
  FUZZ_CHECK(!blocks.empty());
  const TapeBlock first = blocks.front();
  bool any_only_128k = false;
  for (const TapeBlock& block : blocks) any_only_128k |= block.kind == TapeBlockKind::only_128k;
  FUZZ_CHECK(tape_needs_128k(machine.tape) == any_only_128k);
  if (first.kind == TapeBlockKind::error) FUZZ_CHECK(blocks.size() == 1 && !tape_needs_128k(machine.tape));

  machine.deck.time_limit = FUZZ_TAPE_TIME;
  tape_play(machine);
  tape_run_until_stopped(machine);
  const char* message = tape_take_message(machine);
  FUZZ_CHECK(!message || loader_message_known(message));
  // The first block decides at once: a tape for the 128K only stops a 48K machine there and
  // plays on past it on the 128K.
  const bool hardware_refused = message && std::strcmp(message, "hardware not supported") == 0;
  if (first.kind == TapeBlockKind::only_128k && !on_128k) FUZZ_CHECK(hardware_refused && machine.deck.block == 0);
  if (hardware_refused && on_128k) {
    // Only a block that no machine here runs stops the 128K.
    bool listed = false;
    for (const TapeBlock& block : blocks)
      listed |= block.kind == TapeBlockKind::error && std::strcmp(block.message, "hardware not supported") == 0;
    FUZZ_CHECK(listed);
  }
  if (first.kind == TapeBlockKind::error) FUZZ_CHECK(message && std::strcmp(message, first.message) == 0);
  FUZZ_CHECK(machine.model == (on_128k ? Model::Spectrum128 : Model::Spectrum48));
  FUZZ_CHECK(machine.tape_in == 0);
  run_frame(machine, 0, app.audio.slots[0].samples);
  return 0;
}
