// The desktop program on Linux and macOS: SDL2 under the shell. The first argument, if any,
// names a file to open; --rom FILE names the ROM image when none is built in or installed.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <string>
#include <vector>

#include "shell/host.h"
#include "platform/sdl/sdl_host.h"
#include "shell/shell.h"
#include "machine/rom.h"
#include "shell/rom_files.h"

int main(int argc, char** argv) {
  SDL_SetMainReady();
  std::vector<char*> args;
  const char* rom_path = take_rom_option(argc, argv, args);

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "tollvane: cannot start the display: %s\n", SDL_GetError());
    return 1;
  }
  std::string error;
  if (!rom_load(rom_path, machine.rom, error)) {
    host_error_box(error.c_str());
    SDL_Quit();
    return 1;
  }
  if (!app_start(static_cast<int>(args.size()) - 1, args.data())) {
    SDL_Quit();
    return 1;
  }
  // Closing the window, a quit request and F10 end the loop; it is tested before every wait.
  while (app_running() && sdl_pump_event()) {
  }
  app_shutdown();
  SDL_Quit();
  return 0;
}
