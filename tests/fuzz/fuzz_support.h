// Shared set-up for the libFuzzer harnesses: a machine with the real ROM, a private scratch
// folder for the files the loaders open and write, and a bound on how long one input may run.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless/headless.h"
#include "machine/memory.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "machine/scheduler.h"
#include "machine/machine.h"
#include "shell/files.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

// T-states of tape that one input may play: the deck's time limit is lowered to this, so that
// the ROM's loader runs on every edge up to this point (a header pilot alone is 17.5 million).
inline constexpr int64_t FUZZ_TAPE_TIME = 2'000'000;

inline void fuzz_clear_machine() {
  app_clear();
  headless_reset_record();
  headless_audio_reset();
  headless_record().print_errors = false;
}

// The standard ROM: without it the loaders' effect on a running machine would go untested, so a
// missing image ends the run.
inline void fuzz_load_rom() {
  std::string error;
  const char* override_path = std::getenv("TOLLVANE_FUZZ_ROM");
  const std::string path = override_path ? override_path : std::string(TOLLVANE_SHARED_DIR) + "/roms/48.rom";
  if (!rom_load(path.c_str(), machine.rom, error)) {
    std::fprintf(stderr, "fuzz harness: no ROM image: %s\n", error.c_str());
    std::abort();
  }
}

// A scratch folder of this process's own, made the current folder so that quick-saves land in
// it and short relative names can be used; removed when the run ends. The change of folder
// happens before libFuzzer reads its corpus, so its folders must be given as absolute paths.
inline std::filesystem::path& fuzz_folder_path() {
  static std::filesystem::path folder;
  return folder;
}

inline void fuzz_remove_folder() {
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(fuzz_folder_path(), ignored);
}

inline const std::filesystem::path& fuzz_folder() {
  std::filesystem::path& folder = fuzz_folder_path();
  if (folder.empty()) {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tollvane-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    std::filesystem::current_path(folder);
    std::atexit(fuzz_remove_folder);
  }
  return folder;
}

inline std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = (fuzz_folder() / name).string();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// Register files equal, the interrupt state compared under iff_mask.
// A machine that has come up from reset and run a few frames, kept in booted so that every input
// starts from the same state; also makes the scratch folder current.
inline void fuzz_boot(Machine& booted) {
  fuzz_clear_machine();
  fuzz_load_rom();
  fuzz_folder();
  machine_reset(machine);
  run_frames(machine, 10);
  booted = machine;
}

inline bool fuzz_same_registers(const CpuState& a, const CpuState& b, uint8_t iff_mask) {
  return a.af == b.af && a.bc == b.bc && a.de == b.de && a.hl == b.hl && a.ix == b.ix &&
         a.iy == b.iy && a.pc == b.pc && a.sp == b.sp && a.af_alt == b.af_alt &&
         a.bc_alt == b.bc_alt && a.de_alt == b.de_alt && a.hl_alt == b.hl_alt && a.i == b.i &&
         a.r == b.r && (a.iff & iff_mask) == (b.iff & iff_mask);
}

// The error boxes of one input are forgotten before the next, so the record stays small.
inline void fuzz_forget_errors() { headless_record().errors.clear(); headless_record().titles.clear(); }

// The booted machine (see fuzz_boot) that every input of a target which defines
// FUZZ_BOOT_ONCE() starts from.
inline Machine fuzz_booted;
inline ShellState fuzz_booted_shell;  // the shell's state beside it (pause, typing)
#define FUZZ_BOOT_ONCE()                                          \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {            \
    fuzz_boot(fuzz_booted);                                       \
    fuzz_booted_shell = app.shell;                                \
    return 0;                                                     \
  }

// Each input starts from the booted machine with no error boxes recorded.
inline void fuzz_start_input() {
  machine = fuzz_booted;
  app.shell = fuzz_booted_shell;
  fuzz_forget_errors();
}

// Memory (ROM and RAM) and every register are as the booted machine had them: what a refused
// file must leave.
inline bool fuzz_memory_and_registers_unchanged() {
  return std::memcmp(machine.memory, fuzz_booted.memory, sizeof machine.memory) == 0 &&
         fuzz_same_registers(machine.cpu, fuzz_booted.cpu, 0xFF);
}

// A broken promise of the code under test: report it the way libFuzzer records a crash.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)
