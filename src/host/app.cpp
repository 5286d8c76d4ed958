// The program's life in three steps above whichever host backend provides the window, the timer
// and the wave device: start-up, running (driven by the backend's own event loop, which hands
// window messages to window_proc and timer ticks to frame_timer), and shutdown.
#include "host/host.h"
#include "host/shell.h"
#include "machine/memory.h"
#include "machine/state.h"
#include "media/media.h"
#include "media/tape.h"
#include "sound/audio.h"

bool app_start(int argc, char** argv) {
  if (!host_window_create("tollvane", WINDOW_CLIENT_WIDTH, WINDOW_CLIENT_HEIGHT)) return false;

  // The machine is reset even when a file follows: a screen file, a file of an unknown type or
  // one that cannot be opened would otherwise leave it without a ROM and with every key down.
  // Tapes and snapshots reset it again themselves. A tape's deck starts here; the timer's ticks
  // then run its first play in loading batches.
  machine_reset();
  if (argc >= 2) open_file(argv[1]);
  audio_open();
  // Unpaused and the clock started from now; a screen file named at start-up stays paused so
  // that its picture stays up until the user resumes with Esc. A playing tape keeps its title.
  if (!tape_playing()) set_paused(machine.shell.paused);
  host_timer_start(FRAME_TIMER_ID, FRAME_TIMER_PERIOD_MS);
  return true;
}

// Closing the window, a quit request and F10 clear it; backends test it before every wait.
bool app_running() { return machine.shell.running != 0; }

void app_shutdown() {
  audio_close();
  host_window_destroy();
}
