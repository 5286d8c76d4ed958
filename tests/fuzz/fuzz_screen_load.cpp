// Fuzz target: any byte string as a .scr screen file. Only display memory may change, by as
// many bytes as the file holds, and a screen save gives those bytes back.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machine/memory.h"
#include "machine/scheduler.h"
#include "media/media.h"

FUZZ_BOOT_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_input();
  const std::string path = fuzz_write_file("in.scr", data, size);
  screen_load(path.c_str());

  FUZZ_CHECK(headless_record().errors.empty());
  FUZZ_CHECK(app.shell.paused == 1);
  const size_t taken = std::min<size_t>(size, SCREEN_FILE_SIZE);
  if (taken > 0) FUZZ_CHECK(std::memcmp(machine.memory + 0x4000, data, taken) == 0);
  FUZZ_CHECK(std::memcmp(machine.memory, fuzz_booted.memory, 0x4000) == 0);
  FUZZ_CHECK(std::memcmp(machine.memory + 0x4000 + taken, fuzz_booted.memory + 0x4000 + taken,
                         0x10000 - 0x4000 - taken) == 0);
  FUZZ_CHECK(fuzz_same_registers(machine.cpu, fuzz_booted.cpu, 0xFF));

  screen_save();
  std::ifstream saved(SCREEN_QUICK_SAVE_FILE, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(bytes.size() == SCREEN_FILE_SIZE);
  FUZZ_CHECK(std::memcmp(bytes.data(), machine.memory + 0x4000, SCREEN_FILE_SIZE) == 0);
  return 0;
}
