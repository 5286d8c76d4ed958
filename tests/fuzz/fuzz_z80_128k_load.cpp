// Fuzz target: any byte string as a .z80 snapshot opened on a running 128K machine (in 48 BASIC,
// without the 128's own ROMs). A refused file leaves the machine exactly as it was, its model
// included. A loaded one is saved, and the saved file, loaded into the same running machine,
// gives the very same machine; then it runs a frame.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader_messages.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "media/media.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_clear_machine();
  fuzz_load_rom();
  fuzz_folder();
  machine_set_model(machine, Model::Spectrum128);
  run_frames(machine, 10);
  fuzz_booted = machine;
  fuzz_booted_shell = app.shell;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_input();
  const LoadResult result = snapshot_load_bytes(machine, data, size);
  show_load_result(result);
  const auto& errors = headless_record().errors;
  FUZZ_CHECK(errors.size() <= 1);
  for (const std::string& text : errors) FUZZ_CHECK(loader_message_known(text));
  if (!result.changed) {
    FUZZ_CHECK(result.message != nullptr);
    FUZZ_CHECK(machine == fuzz_booted);
    return 0;
  }
  FUZZ_CHECK(std::memcmp(machine.memory, paged_rom(machine), ROM_SIZE) == 0);
  FUZZ_CHECK(machine.border_colour <= 7);
  if (machine.model == Model::Spectrum128)
    FUZZ_CHECK(machine.paging.latch <= 0x3F);
  else
    FUZZ_CHECK(machine.paging.latch == 0);

  // Saved and loaded again from the same start, the machine comes back byte for byte.
  static Machine loaded;
  loaded = machine;
  const std::vector<uint8_t> file = snapshot_save_bytes(machine);
  fuzz_start_input();
  const LoadResult again = snapshot_load_bytes(machine, file.data(), file.size());
  FUZZ_CHECK(again.changed && again.message == nullptr);
  // The 48K saves version 1, which has no T-state counter: the frame clock is the one thing
  // it cannot carry (a 48K version 3 file can set it, so the first load may have moved it).
  if (machine.model == Model::Spectrum48) loaded.cpu.t = machine.cpu.t;
  FUZZ_CHECK(machine == loaded);
  FUZZ_CHECK(snapshot_save_bytes(machine) == file);

  run_frame(machine, 0, app.audio.slots[0].samples);
  return 0;
}
