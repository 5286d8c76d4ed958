// The program in a browser page. main finds the ROM, runs the shell's start-up and returns; from
// then on the page's own callbacks (the timer, keys, files) call the functions below, each of
// them one step of the program, and the page never waits inside one of them.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "shell/host.h"
#include "shell/shell.h"
#include "platform/web/web_host.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "machine/rom.h"
#include "shell/rom_files.h"
#include "shell/shell_state.h"

namespace {

bool stopped = false;

EM_JS(void, web_page_stopped, (), { tollvanePage.stopped(); });

}  // namespace

void web_after_event() {
  if (stopped || app_running()) return;
  stopped = true;
  app_shutdown();
  web_page_stopped();
}

extern "C" {

// The 10 ms timer.
EMSCRIPTEN_KEEPALIVE void web_timer_tick() {
  if (stopped) return;
  frame_timer(host_ticks());
  web_after_event();
}

// A key going down or up, as a host virtual-key code. Keys with Alt held, and F10, are system
// keys, as on Windows.
EMSCRIPTEN_KEEPALIVE void web_key(int down, uint32_t vk, int alt) {
  if (stopped || vk == 0) return;
  const bool system = alt || vk == VK_CODE_F10;
  ShellMessage message = ShellMessage::none;
  if (down) {
    message = system ? ShellMessage::sys_key_down : ShellMessage::key_down;
  } else {
    message = system ? ShellMessage::sys_key_up : ShellMessage::key_up;
  }
  window_proc(message, vk);
  web_after_event();
}

// The canvas needs drawing again (it was resized or shown again).
EMSCRIPTEN_KEEPALIVE void web_paint() {
  if (stopped) return;
  window_proc(ShellMessage::paint, 0);
}

// The page was held up by work of its own (starting the sound can take most of a second): the
// frames of that time are not owed, as after a file load.
EMSCRIPTEN_KEEPALIVE void web_resync() {
  if (!stopped) set_paused(app.shell.paused);
}

// A ROM image the page has put into the in-memory file system: used from now on, with a reset.
// Returns 0 when it cannot be used; the machine then keeps the ROM it had.
EMSCRIPTEN_KEEPALIVE int web_use_rom(const char* path) {
  std::string error;
  if (!rom_load(path, machine.rom, error)) {
    host_error_box(error.c_str());
    return 0;
  }
  machine_reset(machine);
  return 1;
}

// The page's model control: 48 or 128, switched to with a reset (as F3 does) when it is not the
// one running.
EMSCRIPTEN_KEEPALIVE void web_set_model(int kilobytes) {
  if (stopped) return;
  const Model wanted = kilobytes == 128 ? Model::Spectrum128 : Model::Spectrum48;
  if (machine.model != wanted) shell_switch_model();
}

// The model running now, 48 or 128, for the page's control (F3 switches it too).
EMSCRIPTEN_KEEPALIVE int web_model() { return machine.model == Model::Spectrum128 ? 128 : 48; }

}  // extern "C"

// --rom FILE names the ROM image (the page passes the one it found), --rom128 FILE the 128K's
// (when the page found them beside it), --machine 48|128 the model to start, --real-load the
// tape's signal for the ROM's loader too (?realload=1 on the page); the first other
// argument names a file to open at start-up.
int main(int argc, char** argv) {
  std::vector<char*> args;
  ShellOptions options;
  std::string error;
  if (!take_shell_options(argc, argv, args, options, error)) {
    host_error_box(error.c_str());
    return 1;
  }
  const char* rom_path = options.rom;
  // The 128K's ROMs the page found beside it; a pair that cannot be used leaves the 128K on 48 BASIC.
  if (!shell_find_rom128(options.rom128, error)) host_error_box(error.c_str());
  if (!rom_load(rom_path, machine.rom, error)) {
    // The page's own ROM failed: the one built in is better than none.
    host_error_box(error.c_str());
    if (!rom_load(nullptr, machine.rom, error)) return 1;
  }
  machine_set_model(machine, options.model);
  machine.instant_load = !options.real_load;
  if (!app_start(static_cast<int>(args.size()) - 1, args.data())) return 1;
  web_after_event();
  return 0;
}
