// The program's life in three steps above whichever host backend provides the window, the timer
// and the wave device: start-up, running (driven by the backend's own event loop, which hands
// window messages to window_proc and timer ticks to frame_timer), and shutdown.
#include <algorithm>

#include "shell/files.h"
#include "shell/host.h"
#include "shell/shell.h"
#include "machine/memory.h"
#include "machine/paging.h"
#include "shell/shell_state.h"
#include "media/media.h"
#include "media/tape.h"
#include "shell/audio_queue.h"

App app;

void app_clear() {
  // The ROM images and the model stay: they were chosen once at start-up, not made by the
  // machine.
  static uint8_t rom[ROM_SIZE];
  static uint8_t rom128[2][ROM_SIZE];
  std::copy_n(app.machine.rom, ROM_SIZE, rom);
  std::copy_n(&app.machine.rom128[0][0], 2 * ROM_SIZE, &rom128[0][0]);
  const bool has_rom128 = app.machine.has_rom128;
  const Model model = app.machine.model;
  const uint8_t instant_load = app.machine.instant_load;
  app = App{};
  std::copy_n(rom, ROM_SIZE, app.machine.rom);
  if (has_rom128) rom128_set(app.machine, rom128[0], rom128[1]);
  app.machine.model = model;
  app.machine.instant_load = instant_load;
}

bool app_start(int argc, char** argv) {
  if (!host_window_create("tollvane", WINDOW_CLIENT_WIDTH, WINDOW_CLIENT_HEIGHT)) return false;

  // The machine is reset even when a file follows: a screen file, a file of an unknown type or
  // one that cannot be opened would otherwise leave it without a ROM and with every key down.
  // Tapes and snapshots reset it again themselves. A tape's deck starts here; the timer's ticks
  // then run its first play in loading batches.
  machine_reset(machine);
  if (argc >= 2) open_file(argv[1]);
  audio_open();
  // Unpaused and the clock started from now; a screen file named at start-up stays paused so
  // that its picture stays up until the user resumes with Esc. A playing tape keeps its title.
  if (!tape_playing(machine)) set_paused(app.shell.paused);
  host_timer_start(FRAME_TIMER_ID, FRAME_TIMER_PERIOD_MS);
  return true;
}

// Closing the window, a quit request and F10 clear it; backends test it before every wait.
bool app_running() { return app.shell.running != 0; }

void app_shutdown() {
  audio_close();
  host_window_destroy();
}
