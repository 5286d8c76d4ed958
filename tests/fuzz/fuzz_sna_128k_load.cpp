// Fuzz target: .sna files around the 128K's two sizes, opened on a running 48K or 128K machine.
// The input is cut up so that every field is reached without 128 KB of input: byte 0 picks the
// machine (bit 7) and the file's length (bits 0-1: 131,103, 147,487, 49,179, or one of the 128K
// sizes moved by the signed byte 1); then come the 27-byte header and the four bytes of the
// 128K's extension (PC, latch, TR-DOS), and the rest of the input, repeated, fills the banks.
// A refused file leaves the machine exactly as it was; a loaded 128K file, saved and loaded
// again from the same start, gives the very same machine.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader_messages.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "media/media.h"

namespace {

Machine booted_128k;

std::vector<uint8_t> build_file(const uint8_t* data, size_t size) {
  size_t length = SNA_128K_FILE_SIZE;
  switch (data[0] & 3) {
    case 0: length = SNA_128K_FILE_SIZE; break;
    case 1: length = SNA_128K_LONG_FILE_SIZE; break;
    case 2: length = SNA_FILE_SIZE; break;
    case 3: {
      const size_t base = (data[0] & 4) ? SNA_128K_LONG_FILE_SIZE : SNA_128K_FILE_SIZE;
      length = base + static_cast<int8_t>(data[1]);
      break;
    }
  }
  std::vector<uint8_t> file(length, 0);
  size_t i = 2;
  auto take = [&](size_t at, size_t count) {
    for (size_t k = 0; k < count && i < size; ++k, ++i)
      if (at + k < file.size()) file[at + k] = data[i];
  };
  take(0, SNA_HEADER_SIZE);
  take(SNA_FILE_SIZE, SNA_128K_EXTENSION_SIZE);
  // The rest fills the RAM and the banks after the extension, over and over.
  const size_t rest = size > i ? size - i : 0;
  if (rest > 0) {
    size_t k = 0;
    for (size_t at = SNA_HEADER_SIZE; at < file.size(); ++at) {
      if (at >= SNA_FILE_SIZE && at < SNA_FILE_SIZE + SNA_128K_EXTENSION_SIZE) continue;
      file[at] = data[i + k];
      if (++k == rest) k = 0;
    }
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_boot(fuzz_booted);
  fuzz_booted_shell = app.shell;
  machine_set_model(machine, Model::Spectrum128);
  run_frames(machine, 10);
  booted_128k = machine;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::vector<uint8_t> file = build_file(data, size);
  fuzz_start_input();
  if (data[0] & 0x80) machine = booted_128k;
  static Machine start;
  start = machine;

  const LoadResult result = sna_load_bytes(machine, file.data(), file.size());
  show_load_result(result);
  const auto& errors = headless_record().errors;
  FUZZ_CHECK(errors.size() <= 1);
  for (const std::string& text : errors) FUZZ_CHECK(loader_message_known(text));
  if (!result.changed) {
    FUZZ_CHECK(result.message != nullptr);
    FUZZ_CHECK(machine == start);
    return 0;
  }
  FUZZ_CHECK(std::memcmp(machine.memory, paged_rom(machine), ROM_SIZE) == 0);
  if (file.size() == SNA_FILE_SIZE) {
    FUZZ_CHECK(machine.model == Model::Spectrum48);
    return 0;  // the 48K's files have a target of their own
  }
  FUZZ_CHECK(machine.model == Model::Spectrum128);
  const uint8_t paged = machine.paging.latch & PAGING_BANK;
  FUZZ_CHECK(file.size() == ((paged == 5 || paged == 2) ? SNA_128K_LONG_FILE_SIZE : SNA_128K_FILE_SIZE));
  FUZZ_CHECK(machine.paging.latch == (file[SNA_FILE_SIZE + 2] & 0x3F));
  FUZZ_CHECK(machine.cpu.pc == (file[SNA_FILE_SIZE] | file[SNA_FILE_SIZE + 1] << 8));
  FUZZ_CHECK(machine.cpu.sp == (file[23] | file[24] << 8));
  FUZZ_CHECK(std::memcmp(machine.memory + 0x8000, file.data() + SNA_HEADER_SIZE + 0x4000, 0x4000) == 0 || paged == 2);

  // Saved and loaded again from the same start, the machine comes back byte for byte.
  static Machine loaded;
  loaded = machine;
  std::vector<uint8_t> saved;
  FUZZ_CHECK(sna_save_bytes(machine, saved) == nullptr);
  FUZZ_CHECK(saved.size() == file.size());
  machine = start;
  const LoadResult again = sna_load_bytes(machine, saved.data(), saved.size());
  FUZZ_CHECK(again.changed && again.message == nullptr);
  FUZZ_CHECK(machine == loaded);

  run_frame(machine, 0, app.audio.slots[0].samples);
  return 0;
}
