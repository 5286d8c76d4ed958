// The Windows program's entry: the process command line split in place, the ROM image found,
// then the shell's start-up, the message loop and shutdown, and the process ends.
#include <string>

#include "shell/host.h"
#include "shell/shell.h"
#include "platform/win32/win32.h"
#include "machine/rom.h"
#include "shell/rom_files.h"

namespace {

// The ROM built into the program or "48.rom" in the current folder, else "48.rom" beside the
// program itself (where a user who starts it from Explorer by dropping a file on its icon would
// put it). The core's own message names Linux places, so the one shown here names these two.
bool find_rom() {
  std::string error;
  if (rom_load(nullptr, machine.rom, error)) return true;
  std::string beside = "48.rom";
  char module_path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, module_path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    beside.assign(module_path, length);
    beside.erase(beside.find_last_of("\\/") + 1);
    beside += "48.rom";
    if (rom_load(beside.c_str(), machine.rom, error)) return true;
  }
  if (GetFileAttributesA(beside.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error = "cannot find the ROM image 48.rom (16384 bytes): put it beside tollvane.exe or in the "
            "current folder";
  }
  host_error_box(error.c_str());
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Split in place: the arguments point into the process's own copy of its command line.
  char* argv[COMMAND_LINE_MAX_ARGS] = {};
  const int argc = split_command_line(GetCommandLineA(), argv);
  if (!find_rom() || !app_start(argc, argv)) ExitProcess(1);
  // Closing the window, a quit message and F10 end the loop; it is tested before every wait.
  while (app_running() && win32_pump_message()) {
  }
  app_shutdown();
  ExitProcess(0);
}
