// Shared helpers for the tests: a clean machine, the ROM and the real programs from the shared
// folder beside the repository.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/headless/headless.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "machine/machine.h"
#include "shell/files.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

inline std::string shared_path(const std::string& relative) {
  return std::string(TOLLVANE_SHARED_DIR) + "/" + relative;
}

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// A machine in its program-start state, with nothing recorded by the headless host.
inline void clear_machine() {
  app_clear();
  // The program keeps its model, 128K ROMs and loading mode across app_clear; every test starts
  // on the 48K, with instant loading.
  machine.model = Model::Spectrum48;
  machine.has_rom128 = false;
  machine.instant_load = 1;
  headless_reset_record();
  headless_audio_reset();
  headless_record().print_errors = false;
}

// Load the standard ROM into machine.rom. Skips the test when it cannot be found, except under CI,
// where a missing ROM fails the run.
#define REQUIRE_ROM()                                                                    \
  do {                                                                                   \
    std::string rom_error_;                                                              \
    if (!rom_load(shared_path("roms/48.rom").c_str(), machine.rom, rom_error_)) {                     \
      if (running_under_ci()) FAIL() << "ROM needed under CI: " << rom_error_;           \
      GTEST_SKIP() << "no ROM image: " << rom_error_;                                    \
    }                                                                                    \
  } while (0)

// A file from the shared programs folder; skips (fails under CI) when it is absent.
#define REQUIRE_SHARED_FILE(relative)                                                    \
  do {                                                                                   \
    if (!std::ifstream(shared_path(relative)).good()) {                                  \
      if (running_under_ci()) FAIL() << "missing under CI: " << shared_path(relative);   \
      GTEST_SKIP() << "not found: " << shared_path(relative);                            \
    }                                                                                    \
  } while (0)

// The processor of the shell's machine, which the tests drive.
inline CpuState& cpu = machine.cpu;
