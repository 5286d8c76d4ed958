// Characters typed on the host keyboard and text pasted from the clipboard, typed on the
// emulated keyboard as the character itself whatever host keys made it: '"' is SYMBOL SHIFT+P
// even when the host's Shift (which stands for CAPS SHIFT) was held to type it.
#include <cstring>
#include <string>
#include <string_view>

#include "data/utf8.h"
#include "shell/host.h"
#include "shell/shell.h"
#include "machine/key_script.h"
#include "machine/key_text.h"
#include "machine/ports.h"
#include "shell/shell_state.h"

namespace {

constexpr uint32_t PASTE_PIECE = 1024;  // bytes handed to the key script at a time

bool typed_by_its_own_key(char32_t c) {
  // Letters, digits and space reach the machine as the key itself (games read them as keys);
  // control characters are the keys Enter, Backspace and so on.
  return c < 0x20 || c == 0x7F || c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Hands the key script the next piece of the pasted text: whole lines where they fit, never a
// character cut in two.
void feed_paste() {
  ShellState& shell = app.shell;
  const uint32_t left = shell.paste_length - shell.paste_offset;
  if (left == 0) return;
  uint32_t size = left < PASTE_PIECE ? left : PASTE_PIECE;
  const char* start = shell.paste_text + shell.paste_offset;
  if (size < left) {
    uint32_t cut = size;
    while (cut > 0 && start[cut - 1] != '\n') --cut;
    if (cut == 0) {
      cut = size;
      while (cut > 0 && (static_cast<uint8_t>(start[cut]) & 0xC0) == 0x80) --cut;
    }
    size = cut;
  }
  size_t bad = 0;
  if (!key_script_type(machine, std::string_view(start, size), &bad)) {
    // Every character was checked before the paste began; only a full queue gets here.
    shell.paste_offset = shell.paste_length;
    return;
  }
  shell.paste_offset += size;
}

// The clipboard's text as the Spectrum can type it: line ends become ENTER, a tab a space, and
// characters that no key types are left out. Returns how many were left out.
size_t clean_paste_text(const std::string& text, std::string& out) {
  size_t dropped = 0;
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = text.size() - i;
    std::string_view piece(text.data() + i, length);
    i += length;
    if (piece == "\r") {
      if (i < text.size() && text[i] == '\n') continue;
      piece = "\n";
    } else if (piece == "\t") {
      piece = " ";
    }
    size_t bad = 0;
    // The key script's own check, one character at a time, with nothing left queued.
    if (!key_script_type(machine, piece, &bad)) {
      ++dropped;
      continue;
    }
    key_script_clear(machine);
    out.append(piece);
  }
  return dropped;
}

bool is_shift(uint8_t key) { return key == KEY_CAPS_SHIFT || key == KEY_SYMBOL_SHIFT; }

bool spectrum_key_down(uint8_t key) { return !(machine.key_matrix[(key >> 4) & 7] >> (key & 15) & 1); }

// The frames a character's keys must still rest before they go down (PRINT and then '"' typed
// quickly on the same P key would otherwise lose the '"').
uint8_t frames_until_rested(const KeyChord& chord) {
  const ShellState& shell = app.shell;
  uint8_t wait = 0;
  for (int i = 0; i < chord.count; ++i) {
    const uint8_t key = chord.keys[i];
    const int bit = key & 15;
    if (is_shift(key) || bit >= 5) continue;
    // Down now through another key (the host key just released but still owed its frame).
    const uint8_t rest = spectrum_key_down(key) ? KEY_REST_FRAMES : shell.key_rest_left[(key >> 4) & 7][bit];
    if (rest > wait) wait = rest;
  }
  return wait;
}

// The typed character's keys are exactly those that type code_point.
bool same_keys(uint32_t code_point) {
  const ShellState& shell = app.shell;
  KeyChord strokes[2];
  if (key_text_strokes(static_cast<char32_t>(code_point), strokes) != 1) return false;
  return strokes[0].count == shell.typed_count &&
         std::memcmp(strokes[0].keys, shell.typed_keys, shell.typed_count) == 0;
}

void press_typed_keys() {
  ShellState& shell = app.shell;
  for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0x00);
  shell.typed_fresh = 1;
}

void release_typed_keys() {
  ShellState& shell = app.shell;
  for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0xFF);
  shell.typed_count = 0;
  shell.typed_wait = shell.typed_tap = shell.typed_fresh = 0;
}

}  // namespace

void shell_text_char(uint32_t code_point) {
  const ShellState& shell = app.shell;
  if (shell.pasting || typed_by_its_own_key(static_cast<char32_t>(code_point))) return;
  // The host's own repeat of a character still held: the ROM repeats the held keys itself.
  if (shell_typed_key_held(shell.last_down_vk) && same_keys(code_point)) return;
  if (shell_hold_back_char(code_point)) return;
  shell_type_char(code_point);
}

void shell_type_char(uint32_t code_point) {
  ShellState& shell = app.shell;
  const char32_t c = static_cast<char32_t>(code_point);
  if (shell.pasting || typed_by_its_own_key(c)) return;
  KeyChord strokes[2];
  const int count = key_text_strokes(c, strokes);
  if (count == 0) return;  // no Spectrum key types it: the host key's own mapping stands

  // The key that typed it gives up its own meaning, and a character still held lets go.
  const uint32_t vk = shell.last_down_vk;
  if (vk != VK_CODE_SHIFT && vk != VK_CODE_CONTROL) map_host_key(vk, 0xFF);
  for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0xFF);
  shell.typed_count = 0;
  shell.typed_wait = shell.typed_tap = shell.typed_fresh = 0;

  if (count == 1) {
    // Held as long as the host key, so the ROM's own auto-repeat works as on the real keys.
    shell.typed_vk = vk;
    shell.typed_count = strokes[0].count;
    std::memcpy(shell.typed_keys, strokes[0].keys, sizeof shell.typed_keys);
    shell.typed_wait = frames_until_rested(strokes[0]);
    shell_update_shift_mask();
    if (shell.typed_wait == 0) press_typed_keys();
    return;
  }
  // The extended-mode symbols take two strokes in turn: the key script paces them.
  char text[4];
  size_t bad = 0;
  if (key_script_type(machine, std::string_view(text, utf8_encode(c, text)), &bad)) shell_update_shift_mask();
}

bool shell_typing_busy() { return key_script_busy(machine); }

bool shell_typed_key_held(uint32_t vk) {
  const ShellState& shell = app.shell;
  return shell.typed_count > 0 && !shell.typed_tap && shell.typed_vk == vk && shell.held_back_count == 0;
}

void shell_paste() {
  ShellState& shell = app.shell;
  if (shell.pasting) return;
  std::string text;
  if (!host_clipboard_text(text) || text.empty()) return;
  key_script_clear(machine);
  std::string clean;
  const size_t dropped = clean_paste_text(text, clean);
  if (clean.size() > sizeof shell.paste_text) {
    host_error_box("clipboard text too long to type");
    return;
  }
  if (dropped) host_error_box("some of the clipboard's characters have no Spectrum key: left out");
  if (clean.empty()) return;
  std::memcpy(shell.paste_text, clean.data(), clean.size());
  shell.paste_length = static_cast<uint32_t>(clean.size());
  shell.paste_offset = 0;
  // The keys the user holds (Ctrl for Ctrl+V among them) would mix with the typed ones.
  shell_keys_let_go();
  shell.pasting = 1;
  shell.shifts_masked = 1;
  shell_show_status();
  feed_paste();
}

void shell_paste_stop() {
  ShellState& shell = app.shell;
  key_script_clear(machine);
  shell.paste_length = shell.paste_offset = 0;
  shell.pasting = 0;
  shell_update_shift_mask();
  shell_show_status();
}

void shell_typing_frame_done() {
  ShellState& shell = app.shell;
  // A waiting character goes down when its key has rested; tapped, it comes up a frame later.
  if (shell.typed_count && shell.typed_wait > 0) {
    if (--shell.typed_wait == 0) press_typed_keys();
  } else if (shell.typed_count && shell.typed_tap) {
    release_typed_keys();
  }
  if (shell.pasting && !key_script_busy(machine)) {
    if (shell.paste_offset < shell.paste_length) {
      feed_paste();
    } else {
      shell_paste_stop();
      return;
    }
  }
  shell_update_shift_mask();
}
