// The desktop program's own keys beside the function keys of the emulator: F4 sound on and off,
// F11 and Alt+Enter fullscreen, F12 held for fast-forward, Ctrl+V (Command+V, Shift+Insert) to
// paste, Shift+F2 instant loading off and on; and the title that says which of these states the program is in.
#include "shell/host.h"
#include "shell/shell.h"
#include "shell/shell_state.h"
#include "shell/audio_queue.h"

namespace {

void toggle_fullscreen() {
  ShellState& shell = app.shell;
  shell.fullscreen = shell.fullscreen ? 0 : 1;
  host_set_fullscreen(shell.fullscreen != 0);
  present();
}

// A state said in the title for a second; then the frame-rate title comes back.
void say_for_a_second(const char* state) {
  ShellState& shell = app.shell;
  if (shell.fast || shell.pasting || shell.paused) return;  // their title stays up
  shell_set_title(state);
  shell.fps_count = 0;
  shell.next_title_tick = host_ticks() + TITLE_PERIOD_MS;
}

void toggle_mute() {
  ShellState& shell = app.shell;
  shell.muted = shell.muted ? 0 : 1;
  say_for_a_second(shell.muted ? "Muted" : nullptr);
}

}  // namespace

void shell_toggle_instant_load() {
  machine.instant_load = machine.instant_load ? 0 : 1;
  say_for_a_second(machine.instant_load ? "Instant loading" : "Real loading");
}

bool shell_desktop_key(uint32_t vk) {
  ShellState& shell = app.shell;
  switch (vk) {
    case VK_CODE_F4:
      if (shell.alt_held) return false;  // Alt+F4 closes the window, as everywhere
      toggle_mute();
      return true;
    case VK_CODE_F11:
      toggle_fullscreen();
      return true;
    case VK_CODE_RETURN:
      if (!shell.alt_held) return false;
      toggle_fullscreen();
      return true;
    case VK_CODE_F12:
      if (!shell.fast) {
        shell.fast = 1;
        shell_show_status();
      }
      return true;
    case 'V':
      if (!shell.ctrl_held && !shell.command_held) return false;
      shell_paste();
      return true;
    case VK_CODE_INSERT:
      if (!shell.shift_held) return false;
      shell_paste();
      return true;
    default:
      return false;
  }
}

bool shell_desktop_key_up(uint32_t vk) {
  ShellState& shell = app.shell;
  if (vk != VK_CODE_F12) return false;
  if (shell.fast) {
    shell.fast = 0;
    // Back to real time from now: the frames run ahead are not paid back.
    shell.last_tick = host_ticks();
    shell.pace_remainder = 0;
    shell_show_status();
  }
  return true;
}

void shell_show_status() {
  ShellState& shell = app.shell;
  if (shell.paused) {
    shell_set_title("Paused");
    return;
  }
  if (shell.fast) {
    shell_set_title("Fast");
    return;
  }
  if (shell.pasting) {
    shell_set_title("Typing");
    return;
  }
  shell_set_title(nullptr);
  shell.fps_count = 0;
  shell.next_title_tick = host_ticks() + TITLE_PERIOD_MS;
}

bool shell_status_title_shown() {
  const ShellState& shell = app.shell;
  return shell.fast || shell.pasting;
}
