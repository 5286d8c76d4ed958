// The Windows program's entry: the process command line split by Windows' own rules into UTF-8
// arguments, the options taken out of them (--machine 48|128, --rom128 FILE, --real-load), the
// ROM images found, then the shell's start-up, the message loop and shutdown, and the process
// ends.
#include "platform/win32/win32.h"  // <windows.h> first: the shell header builds on it

#include <shellapi.h>

#include <string>
#include <vector>

#include "shell/host.h"
#include "shell/shell.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "shell/rom_files.h"

namespace {

// The folder of the program itself, with its last separator; empty when it cannot be had.
std::wstring program_folder() {
  wchar_t module_path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module_path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring folder(module_path, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return folder;
}

// The 128K's ROMs: the file --rom128 names, else "128.rom" or "128-0.rom" with "128-1.rom" in the
// current folder and the usual places, else beside the program. None found is no error: the
// 128K then runs 48 BASIC. A file named that cannot be used stops the program with a message.
bool find_rom128(const char* path) {
  std::string error;
  if (path) {
    if (shell_find_rom128(path, error)) return true;
    host_error_box(error.c_str());
    return false;
  }
  if (shell_find_rom128(nullptr, error) && machine.has_rom128) return true;
  const std::wstring folder = program_folder();
  if (!folder.empty()) shell_find_rom128_in_folder(win32_utf8(folder.c_str()), error);
  return true;
}

// The file --rom names; else the ROM built into the program or "48.rom" in the current folder,
// else "48.rom" beside the program itself (where a user who starts it from Explorer by dropping a
// file on its icon would put it). The core's own message names Linux places, so the one shown here names these two.
bool find_rom(const char* path) {
  std::string error;
  if (path) {
    if (rom_load(path, machine.rom, error)) return true;
    host_error_box(error.c_str());
    return false;
  }
  if (rom_load(nullptr, machine.rom, error)) return true;
  std::wstring beside = L"48.rom";
  const std::wstring folder = program_folder();
  if (!folder.empty()) {
    beside = folder + L"48.rom";
    if (rom_load(win32_utf8(beside.c_str()).c_str(), machine.rom, error)) return true;
  }
  if (GetFileAttributesW(beside.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error = "cannot find the ROM image 48.rom (16384 bytes): put it beside tollvane.exe or in the "
            "current folder";
  }
  host_error_box(error.c_str());
  return false;
}

// The arguments as Windows splits them (spaces and tabs separate, quotes group, backslashes
// escape quotes), in UTF-8 whatever the system's code page, so that any file name opens.
std::vector<std::string> command_line_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.push_back(win32_utf8(wide[i]));
    LocalFree(wide);
  }
  return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::vector<std::string> arguments = command_line_arguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> args;
  ShellOptions options;
  std::string error;
  if (!take_shell_options(static_cast<int>(arguments.size()), argv.data(), args, options, error)) {
    host_error_box(error.c_str());
    ExitProcess(1);
  }
  if (!find_rom(options.rom) || !find_rom128(options.rom128)) ExitProcess(1);
  machine_set_model(machine, options.model);
  machine.instant_load = !options.real_load;
  if (!app_start(static_cast<int>(args.size()) - 1, args.data())) ExitProcess(1);
  // Closing the window, a quit message and F10 end the loop; it is tested before every wait.
  while (app_running() && win32_pump_message()) {
  }
  app_shutdown();
  ExitProcess(0);
}
