// The desktop program with a game controller of SDL's own making, for the desktop tests: the
// same program as tollvane (same options), plus a virtual pad driven by lines on standard input:
//   attach                 plug the pad in
//   button <n> <0|1>       press or release SDL game-controller button n
//   axis <n> <value>       move game-controller axis n (-32768..32767)
//   detach                 pull it out
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/host.h"
#include "platform/sdl/sdl_host.h"
#include "shell/shell.h"
#include "machine/rom.h"
#include "shell/rom_files.h"

namespace {

// Reads commands until standard input closes. SDL's joystick calls lock the joystick list, so
// they may come from this thread while the program's own thread reads the pad.
void drive_pad() {
  SDL_Joystick* pad = nullptr;
  int device = -1;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    int index = 0;
    int value = 0;
    words >> command >> index >> value;
    if (command == "attach" && device < 0) {
      SDL_VirtualJoystickDesc desc{};
      desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
      desc.naxes = SDL_CONTROLLER_AXIS_MAX;
      desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      desc.name = "tollvane test pad";
      device = SDL_JoystickAttachVirtualEx(&desc);
      pad = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
      std::fprintf(stderr, "virtual pad: attached as %d%s\n", device, pad ? "" : " (not opened)");
    } else if (command == "button" && pad) {
      SDL_JoystickSetVirtualButton(pad, index, static_cast<Uint8>(value));
    } else if (command == "axis" && pad) {
      SDL_JoystickSetVirtualAxis(pad, index, static_cast<Sint16>(value));
    } else if (command == "detach" && device >= 0) {
      if (pad) SDL_JoystickClose(pad);
      SDL_JoystickDetachVirtual(device);
      pad = nullptr;
      device = -1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  SDL_SetMainReady();
  const char* rom_path = nullptr;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rom") == 0 && i + 1 < argc)
      rom_path = argv[++i];
    else
      args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "virtual pad: %s\n", SDL_GetError());
    return 1;
  }
  std::string error;
  if (!rom_load(rom_path, machine.rom, error)) {
    std::fprintf(stderr, "virtual pad: %s\n", error.c_str());
    return 1;
  }
  std::thread(drive_pad).detach();
  if (!app_start(static_cast<int>(args.size()) - 1, args.data())) std::_Exit(1);
  while (app_running() && sdl_pump_event()) {
  }
  app_shutdown();
  SDL_Quit();
  std::_Exit(0);  // the reader thread may still wait on standard input
}
