// Fuzz target: any byte string as a .z80 snapshot file. The loaded machine runs a frame, is
// quick-saved and loaded back, and must come back the same.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "machine/memory.h"
#include "machine/scheduler.h"
#include "media/media.h"

namespace {


bool message_known(const std::string& text) {
  return text == "unsupported hardware type" || text == "invalid page number" ||
         text == "snapshot file cut short" || text == "damaged page in snapshot file" ||
         text == "RAM bank missing from snapshot file";
}

}  // namespace

FUZZ_BOOT_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_input();
  const std::string path = fuzz_write_file("in.z80", data, size);
  snapshot_load(path.c_str());

  const auto& errors = headless_record().errors;
  for (const std::string& text : errors) FUZZ_CHECK(message_known(text));
  if (!errors.empty() && errors.front() != "invalid page number") {
    // Refused before anything was touched (a 48K file's bad pages are only reported).
    FUZZ_CHECK(errors.size() == 1);
    FUZZ_CHECK(machine == fuzz_booted);
  }
  FUZZ_CHECK(machine.border_colour <= 7);
  FUZZ_CHECK(std::memcmp(machine.memory, fuzz_booted.memory, 0x4000) == 0);  // the ROM stays

  run_frame(machine, 0, app.audio.slots[0].samples);

  // Quick-save and load back: registers, interrupt state, border and RAM survive.
  const CpuState saved_cpu = machine.cpu;
  const uint8_t saved_border = machine.border_colour;
  static uint8_t saved_ram[0xC000];
  std::memcpy(saved_ram, machine.memory + 0x4000, sizeof saved_ram);
  fuzz_forget_errors();
  snapshot_save();
  snapshot_load(SNAPSHOT_QUICK_SAVE_FILE);
  FUZZ_CHECK(headless_record().errors.empty());
  FUZZ_CHECK(fuzz_same_registers(machine.cpu, saved_cpu, IFF1_BIT | IFF2_BIT | IM_BITS));
  FUZZ_CHECK(machine.border_colour == saved_border);
  FUZZ_CHECK(std::memcmp(saved_ram, machine.memory + 0x4000, sizeof saved_ram) == 0);
  return 0;
}
