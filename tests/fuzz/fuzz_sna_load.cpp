// Fuzz target: any byte string as a .sna snapshot. A refused file leaves the machine exactly as
// it was; a loaded 48K one runs a frame, is saved as .sna and loaded back, and must come back the
// same.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader_messages.h"
#include "machine/memory.h"
#include "machine/scheduler.h"
#include "media/media.h"

FUZZ_BOOT_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_input();
  show_load_result(sna_load_bytes(machine, data, size));

  const auto& errors = headless_record().errors;
  FUZZ_CHECK(errors.size() <= 1);
  for (const std::string& text : errors) FUZZ_CHECK(loader_message_known(text));
  if (!errors.empty()) {
    FUZZ_CHECK(machine == fuzz_booted);
    return 0;
  }
  if (size != SNA_FILE_SIZE) {
    // A 128K file (fuzz_sna_128k_load looks at those closely): the machine became the 128K.
    FUZZ_CHECK(size == SNA_128K_FILE_SIZE || size == SNA_128K_LONG_FILE_SIZE);
    FUZZ_CHECK(machine.model == Model::Spectrum128);
    return 0;
  }
  FUZZ_CHECK(std::memcmp(machine.memory + 0x4000, data + SNA_HEADER_SIZE, 0xC000) == 0);
  FUZZ_CHECK(std::memcmp(machine.memory, fuzz_booted.memory, 0x4000) == 0);  // the ROM stays
  FUZZ_CHECK(machine.border_colour <= 7);
  FUZZ_CHECK(((machine.cpu.iff & IFF1_BIT) != 0) == ((machine.cpu.iff & IFF2_BIT) != 0));

  run_frame(machine, 0, app.audio.slots[0].samples);

  // Save and load back: registers, interrupt state, border and RAM survive, but for the two
  // bytes under the stack that carry the program counter in the file.
  const CpuState saved_cpu = machine.cpu;
  const uint8_t saved_border = machine.border_colour;
  static uint8_t saved_ram[0x10000];
  std::memcpy(saved_ram, machine.memory, sizeof saved_ram);
  fuzz_forget_errors();
  sna_save_to("out.sna");
  if (!headless_record().errors.empty()) {
    // Only a stack with no room in RAM below it is refused, and nothing is written then.
    FUZZ_CHECK(static_cast<uint16_t>(saved_cpu.sp - 2) < 0x4000 || static_cast<uint16_t>(saved_cpu.sp - 1) < 0x4000);
    return 0;
  }
  FUZZ_CHECK(std::memcmp(saved_ram, machine.memory, sizeof saved_ram) == 0);
  std::ifstream in("out.sna", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(file.size() == SNA_FILE_SIZE);
  show_load_result(sna_load_bytes(machine, file.data(), file.size()));
  FUZZ_CHECK(headless_record().errors.empty());
  // A load gives both flip-flops the value of IFF2.
  const uint8_t iff_mask = IM_BITS | IFF2_BIT;
  FUZZ_CHECK(fuzz_same_registers(machine.cpu, saved_cpu, iff_mask));
  FUZZ_CHECK(machine.border_colour == saved_border);
  const uint16_t low = static_cast<uint16_t>(saved_cpu.sp - 2);
  for (uint32_t a = 0x4000; a < 0x10000; ++a) {
    if (a == low || a == static_cast<uint16_t>(low + 1)) continue;
    FUZZ_CHECK(machine.memory[a] == saved_ram[a]);
  }
  std::remove("out.sna");
  return 0;
}
