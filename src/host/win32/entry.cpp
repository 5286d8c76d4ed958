// The Windows program's entry: the process command line split in place, the ROM image found,
// then the shell's start-up and message loop, and the process ends with its result.
#include <string>

#include "host/host.h"
#include "host/shell.h"
#include "host/win32/win32.h"
#include "machine/rom.h"

namespace {

// The ROM built into the program or "48.rom" in the current folder, else "48.rom" beside the
// program itself (where a user who starts it from Explorer with a file dropped on its icon
// would put it).
bool find_rom() {
  std::string error;
  if (rom_load(nullptr, error)) return true;
  char module_path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, module_path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::string beside(module_path, length);
    beside.erase(beside.find_last_of("\\/") + 1);
    beside += "48.rom";
    std::string beside_error;
    if (rom_load(beside.c_str(), beside_error)) return true;
  }
  host_error_box(error.c_str());
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Split in place: the arguments point into the process's own copy of its command line.
  char* argv[COMMAND_LINE_MAX_ARGS] = {};
  const int argc = split_command_line(GetCommandLineA(), argv);
  ExitProcess(find_rom() ? static_cast<UINT>(app_main(argc, argv)) : 1);
}
