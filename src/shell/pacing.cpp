// Real-time pacing of the emulated machine: the 10 ms tick that runs the frames that are due (20 ms
// on the 48K, 70,908 T-states at 3,546,900 Hz on the 128K), the pause state with its window
// titles, the once-a-second frame-rate title and present.
#include <cstdio>
#include <numeric>
#include <string>

#include "shell/host.h"
#include "shell/shell.h"
#include "machine/scheduler.h"
#include "shell/shell_state.h"
#include "media/tape.h"
#include "shell/audio_queue.h"

void set_paused(int p) {
  ShellState& shell = app.shell;
  shell.paused = p;
  shell.rom_title_shown = 0;  // the pause state's title replaces the ROM's
  if (p) {
    shell_set_title("Paused");
    return;
  }
  shell_set_title(nullptr);
  // Restart the clock: time spent paused or inside a file load is not owed afterwards.
  uint32_t t = host_ticks();
  shell.fps_count = 0;
  shell.last_tick = t;
  shell.pace_remainder = 0;
  shell.next_title_tick = t + TITLE_PERIOD_MS;
}

void present() { host_present(); }

void shell_show_rom(const char* name) {
  ShellState& shell = app.shell;
  std::snprintf(shell.rom_label, sizeof shell.rom_label, "%s", name);
  if (!name[0] || shell.paused || tape_playing(machine)) return;
  // The 128K without its own ROMs says that it runs 48 BASIC rather than the 48K ROM's name.
  const bool basic_only = machine.model == Model::Spectrum128 && !machine.has_rom128;
  shell_set_title(basic_only ? nullptr : shell_rom_label());
  shell.rom_title_shown = 1;
  shell.rom_title_until = host_ticks() + ROM_TITLE_MS;
}

namespace {

// A frame's length as a fraction of a millisecond, numerator over denominator, in lowest terms: the
// 48K's 20 ms exactly, the 128K's 70,908 T-states of its 3,546,900 Hz clock (19.9915 ms).
struct FramePeriod {
  uint64_t numerator;
  uint64_t denominator;
};

constexpr FramePeriod frame_period_of(Model model) {
  if (model == Model::Spectrum48) return {FRAME_MS, 1};
  const Timing& timing = model_timing(model);
  const uint64_t numerator = static_cast<uint64_t>(timing.frame_cycles) * 1000;
  const uint64_t denominator = static_cast<uint64_t>(timing.clock_hz);
  const uint64_t divisor = std::gcd(numerator, denominator);
  return {numerator / divisor, denominator / divisor};
}

// One frame with its own sound slot while one is free (with_sound), or none; then the host
// keys' held-back releases.
void run_one_frame(int no_render, bool with_sound) {
  ShellState& shell = app.shell;
  const int index = with_sound ? audio_find_free() : -1;
  int16_t* samples = index >= 0 ? app.audio.slots[index].samples : nullptr;
  shell.help_shown = 0;  // the frame draws over the help picture
  run_frame(machine, no_render, samples);
  if (samples) {
    // Muted or fast-forwarding, the slots still go round, carrying silence: the device neither
    // starves nor drifts, and the sound comes back without a click.
    const bool sound_off = shell.muted || shell.fast;
    audio_fade(samples, shell.sound_was_off != 0, sound_off);
    shell.sound_was_off = sound_off ? 1 : 0;
  }
  audio_submit(index);
  shell_frame_done();
}

// The wave device plays by its own clock, which drifts against the millisecond timer. The
// backlog of samples it has not yet played, smoothed over a few ticks, steers the frame clock
// by a millisecond a tick: frames come sooner while the backlog runs low, later while it grows.
int32_t audio_clock_nudge() {
  ShellState& shell = app.shell;
  const int32_t backlog = host_audio_backlog();
  if (backlog < 0 || shell.fast) {
    shell.audio_depth_average = -1;
    return 0;
  }
  if (shell.audio_depth_average < 0)
    shell.audio_depth_average = backlog;
  else
    shell.audio_depth_average += (backlog - shell.audio_depth_average) / 8;
  if (shell.audio_depth_average < AUDIO_BACKLOG_TARGET - AUDIO_BACKLOG_BAND) return 1;
  if (shell.audio_depth_average > AUDIO_BACKLOG_TARGET + AUDIO_BACKLOG_BAND) return -1;
  return 0;
}

}  // namespace

void frame_timer(uint32_t now) {
  ShellState& shell = app.shell;
  // A tape opened while paused still loads up to its first stop, as the load used to run inside
  // the opening of the file; later plays only start in running frames. A deck that plays while
  // the program is not loading keeps the machine's own pace.
  if (tape_unpaced(machine)) {
    loading_batch();
    return;
  }
  if (shell.paused) return;

  uint32_t elapsed = now - shell.last_tick;
  // A clock reading from before the last accounted time (a tick stamped just before a file load
  // restarted the clock) owes nothing; read as unsigned it would look like weeks of frames.
  bool behind = static_cast<int32_t>(elapsed) < 0;
  if (!behind) {
    const int32_t nudge = audio_clock_nudge();
    if (nudge > 0 || elapsed > 0) elapsed += static_cast<uint32_t>(nudge);
  }

  // Time is counted in 1/denominator of a millisecond, so a frame that is not a whole number of
  // milliseconds long leaves its fraction for the next tick and the clock never drifts.
  const FramePeriod period = frame_period_of(machine.model);
  if (shell.pace_remainder >= period.denominator) shell.pace_remainder = 0;  // the model changed
  uint64_t owed = static_cast<uint64_t>(elapsed) * period.denominator + shell.pace_remainder;
  uint32_t ran = 0;
  if (!behind && owed >= period.numerator) {
    uint64_t due = owed / period.numerator;
    // After the host slept or held the window for a long time, catching up every frame would
    // freeze the program for as long again. One second of frames is run; the rest is let go.
    if (due > MAX_CATCH_UP_FRAMES) {
      owed -= (due - MAX_CATCH_UP_FRAMES) * period.numerator;
      due = MAX_CATCH_UP_FRAMES;
    }
    for (uint64_t i = 0; i < due; ++i) {
      // Every frame gets its own sound while slots last; only the first one draws.
      run_one_frame(ran == 0 ? 0 : 1, true);
      ++ran;
      owed -= period.numerator;
    }
  }
  if (!behind) {
    elapsed = static_cast<uint32_t>(owed / period.denominator);
    shell.pace_remainder = owed % period.denominator;
  }
  if (shell.fast) {
    // Fast-forward: more frames, without sound, for most of the tick, leaving the rest to the
    // window's messages (F12's release among them).
    for (uint32_t extra = 0; extra < FAST_MAX_FRAMES && host_ticks() - now < FAST_TICK_BUDGET_MS; ++extra) {
      run_one_frame(ran == 0 ? 0 : 1, false);
      ++ran;
    }
  }
  if (ran > 0) {
    present();
    ++shell.fps_count;
    loading_report();  // the deck may have met an error inside these frames
  }

  // Compared as a signed difference, so the rhythm survives the millisecond clock wrapping.
  if (static_cast<int32_t>(now - shell.next_title_tick) >= 0) {
    char rate[16];
    std::snprintf(rate, sizeof rate, "%02d fps", shell.fps_count > 99 ? 99 : shell.fps_count);
    std::snprintf(shell.title_text, sizeof shell.title_text, "%s", shell_title(rate).c_str());
    // The ROM's name stays up for its few seconds after start-up.
    if (shell.rom_title_shown && static_cast<int32_t>(now - shell.rom_title_until) >= 0) shell.rom_title_shown = 0;
    // Fast-forward and typing keep their own title up.
    if (!shell_status_title_shown() && !shell.rom_title_shown) host_set_title(shell.title_text);
    // Exactly one second on, so a late tick does not shift the rhythm; after a long stall the
    // rhythm starts again from now rather than writing the title at every tick until it is due.
    shell.next_title_tick += TITLE_PERIOD_MS;
    if (static_cast<int32_t>(now - shell.next_title_tick) >= 0) {
      shell.next_title_tick = now + TITLE_PERIOD_MS;
    }
    shell.fps_count = 0;
  }

  if (!behind) shell.last_tick = now - elapsed;
}
