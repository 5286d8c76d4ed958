// The desktop program on Linux and macOS: SDL2 under the shell. The first argument, if any,
// names a file to open; --rom FILE names the ROM image to use in place of the one built in or
// installed, --machine 48|128 the model to start (the 48K unless told), --rom128 FILE the 128K's
// ROMs in place of those found in the usual places, --real-load the tape's signal for the ROM's
// loader too (no instant loading).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/host.h"
#include "platform/sdl/sdl_host.h"
#include "shell/shell.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "shell/rom_files.h"

namespace {

constexpr const char* NO_DISPLAY = "no display to open a window on; use tollvane-run for runs without a window";

// With no display to reach (no X server or Wayland compositor, as over SSH or in a container),
// SDL falls back to a driver that draws into memory: the program would run where nobody sees it
// until it was killed. Such a driver is taken only when the user names it in SDL_VIDEODRIVER.
bool video_driver_unseen() {
  if (SDL_getenv("SDL_VIDEODRIVER")) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  SDL_SetMainReady();
  std::vector<char*> args;
  ShellOptions options;
  std::string error;
  if (!take_shell_options(argc, argv, args, options, error)) {
    std::fprintf(stderr, "tollvane: %s\n", error.c_str());
    return 1;
  }

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    if (SDL_getenv("SDL_VIDEODRIVER"))
      std::fprintf(stderr, "tollvane: cannot start the display: %s\n", SDL_GetError());
    else
      std::fprintf(stderr, "tollvane: %s\n", NO_DISPLAY);
    return 1;
  }
  if (video_driver_unseen()) {
    std::fprintf(stderr, "tollvane: %s\n", NO_DISPLAY);
    SDL_Quit();
    return 1;
  }
  if (!rom_load(options.rom, machine.rom, error)) {
    host_error_box(error.c_str());
    SDL_Quit();
    return 1;
  }
  if (!shell_find_rom128(options.rom128, error)) {
    host_error_box(error.c_str());
    SDL_Quit();
    return 1;
  }
  // A file found in the usual places that cannot be used: said, and the 128K runs 48 BASIC.
  if (!error.empty()) std::fprintf(stderr, "tollvane: %s\n", error.c_str());
  machine_set_model(machine, options.model);
  machine.instant_load = !options.real_load;
  if (!app_start(static_cast<int>(args.size()) - 1, args.data())) {
    SDL_Quit();
    return 1;
  }
  shell_show_rom(rom_name().c_str());
  // Closing the window, a quit request and F10 end the loop; it is tested before every wait.
  while (app_running() && sdl_pump_event()) {
  }
  app_shutdown();
  SDL_Quit();
  return 0;
}
