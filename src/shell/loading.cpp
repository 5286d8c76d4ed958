// The shell's side of the tape deck: while the deck plays to a loading program, frames run
// unpaced in batches of about a tenth of a second of wall time, so the message loop keeps
// turning between them; the title shows how far into the tape the deck is, and an error met by
// the deck is shown after a batch.
#include <cstdio>

#include "shell/host.h"
#include "shell/shell.h"
#include "machine/scheduler.h"
#include "shell/shell_state.h"
#include "media/tape.h"

void loading_report() {
  if (const char* message = tape_take_message(machine)) host_error_box(message);
}

void loading_finished() {
  // The title of the pause state comes back, and the pacing clock restarts so that the time
  // the load took is not owed afterwards.
  set_paused(app.shell.paused);
  loading_report();
}

void loading_batch() {
  const uint32_t start = host_ticks();
  uint32_t frames = 0;
  do {
    // The first frame of a batch draws the picture, loading stripes and all; none has sound.
    app.shell.help_shown = 0;  // the frame draws over the help picture
    run_frame(machine, frames == 0 ? 0 : 1, nullptr);
    shell_frame_done();  // the keys pressed and released meanwhile, as after any frame
    ++frames;
  } while (tape_unpaced(machine) && frames < LOADING_BATCH_MAX_FRAMES && host_ticks() - start < LOADING_BATCH_MS);
  present();
  if (!tape_unpaced(machine)) {
    loading_finished();
    return;
  }
  char state[24];
  std::snprintf(state, sizeof state, "Loading %d%%", tape_progress_percent(machine));
  shell_set_title(state);
}
