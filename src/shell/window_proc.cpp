// The window's messages: closing ends the program, paint repaints while paused, the function
// keys run the emulator's commands, every other key goes to the emulated keyboard, and a file
// dropped onto the window is opened.
#include "shell/files.h"
#include "shell/host.h"
#include "shell/shell.h"
#include "machine/memory.h"
#include "shell/shell_state.h"
#include "media/media.h"
#include "media/tape.h"
#include "video/renderer.h"

namespace {

// The function keys act on key-down and never reach the emulated keyboard. Returns false
// for any other key.
bool function_key(uint32_t vk) {
  ShellState& shell = app.shell;
  switch (vk) {
    case VK_CODE_ESCAPE:
      // Esc stops what is going on first (a tape playing, a paste); otherwise it pauses.
      if (tape_playing(machine)) {
        tape_stop_by_user(machine);
        loading_finished();
      } else if (shell.pasting) {
        shell_paste_stop();
      } else {
        set_paused(shell.paused ? 0 : 1);
      }
      return true;
    case VK_CODE_F1:
      if (shell.help_shown) {
        // The machine's picture comes back; the emulation stays paused until Esc.
        fill_border_lines(machine, machine.border_colour);
        render_screen(machine);
        shell.help_shown = 0;
        present();
      } else {
        show_help();
      }
      return true;
    case VK_CODE_F3:
      shell_switch_model();
      return true;
    case VK_CODE_F5:
      machine_reset(machine);
      return true;
    case VK_CODE_F6:
      snapshot_save();
      return true;
    case VK_CODE_F7: {
      // A snapshot of the other model switches the machine to it: the title follows.
      const Model before = machine.model;
      snapshot_load("tollvane.z80");
      if (machine.model != before) shell_show_status();
      return true;
    }
    case VK_CODE_F8:
      screen_save();
      return true;
    case VK_CODE_F2:
      if (shell.shift_held) {
        shell_toggle_instant_load();
        return true;
      }
      // Play: the deck starts now, for programs whose loading it does not see, and plays to a
      // stop block or the end of the tape.
      tape_play_by_user(machine);
      return true;
    case VK_CODE_F9: {
      // Rewind: the tape plays from its start when the program next loads.
      const bool was_playing = tape_playing(machine);
      tape_rewind(machine);
      if (was_playing) loading_finished();
      return true;
    }
    case VK_CODE_F10:
      shell.running = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool window_proc(ShellMessage message, uintptr_t wparam) {
  ShellState& shell = app.shell;
  switch (message) {
    case ShellMessage::destroy:
    case ShellMessage::close:
      host_post_quit();
      shell.running = 0;
      return true;
    case ShellMessage::quit:
      shell.running = 0;
      return true;
    case ShellMessage::paint:
      // While running, the next tick presents anyway.
      if (shell.paused) present();
      return true;
    case ShellMessage::key_down:
    case ShellMessage::sys_key_down: {
      const uint32_t vk = static_cast<uint32_t>(wparam);
      shell_track_modifier(vk, true);
      if (function_key(vk)) return true;
      // The desktop's keys are consumed; any other key (Alt+F4 among them) goes on to the
      // platform's default processing as well.
      if (shell_desktop_key(vk)) return false;
      shell_key_down(vk);
      return true;
    }
    case ShellMessage::key_up: {
      const uint32_t vk = static_cast<uint32_t>(wparam);
      shell_track_modifier(vk, false);
      if (!shell_desktop_key_up(vk)) shell_key_up(vk);
      return true;
    }
    case ShellMessage::sys_key_up:
      // Not a key of the emulated keyboard (a key released with Alt held stays down until its
      // next plain key-up); the shell only notes that a modifier is up.
      shell_track_modifier(static_cast<uint32_t>(wparam), false);
      shell_desktop_key_up(static_cast<uint32_t>(wparam));
      return true;
    case ShellMessage::char_typed:
      shell_text_char(static_cast<uint32_t>(wparam));
      return true;
    case ShellMessage::pad:
      shell_pad(static_cast<uint32_t>(wparam));
      return true;
    case ShellMessage::drop_files:
      // Only the first of several dropped files is opened.
      // A path longer than the buffer is refused rather than cut, which could name another file.
      if (host_drop_query(wparam, shell.drop_path, sizeof shell.drop_path)) {
        host_drop_finish(wparam);
        open_file(shell.drop_path);
      } else {
        host_drop_finish(wparam);
        host_error_box("file name too long");
      }
      return false;
    default:
      return true;
  }
}
