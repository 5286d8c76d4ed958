// Fuzz target: any byte string as a .zip archive. Whatever the archive holds, only the loaders'
// own messages appear; a refused archive leaves the machine exactly as it was, and an entry that
// is opened was checked (size and checksum) first.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "shell/shell.h"
#include "media/tape.h"
#include "loader_messages.h"
#include "machine/memory.h"
#include "machine/scheduler.h"
#include "media/media.h"

namespace {


bool archive_refused(const std::string& text) {
  return text == "ZIP file damaged" || text == "no tape, snapshot or screen file in ZIP file" ||
         text == "encrypted ZIP file" || text == "unsupported compression in ZIP file" ||
         text == "file in ZIP file larger than 16 MB" || text == "out of memory";
}

}  // namespace

FUZZ_BOOT_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_input();
  show_load_result(zip_load_bytes(machine, data, size));
  // A tape inside plays only so far, up to the deck's first stop, as the shell would run it.
  machine.deck.time_limit = FUZZ_TAPE_TIME;
  tape_run_until_stopped(machine);
  loading_report();

  const auto& errors = headless_record().errors;
  for (const std::string& text : errors) FUZZ_CHECK(loader_message_known(text));
  if (!errors.empty() && archive_refused(errors.front())) {
    FUZZ_CHECK(errors.size() == 1);
    FUZZ_CHECK(fuzz_memory_and_registers_unchanged());
    FUZZ_CHECK(app.shell.paused == fuzz_booted_shell.paused);
  }
  FUZZ_CHECK(std::memcmp(machine.memory, fuzz_booted.memory, 0x4000) == 0);  // the ROM stays
  FUZZ_CHECK(machine.tape_in <= 1 && machine.border_colour <= 7);
  if (!app.shell.paused) run_frame(machine, 0, app.audio.slots[0].samples);
  return 0;
}
