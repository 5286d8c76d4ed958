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

bool same_chord(const KeyChord& a, const KeyChord& b) {
  return a.count == b.count && std::memcmp(a.keys, b.keys, a.count) == 0;
}

// The typed character's keys are exactly those that type code_point.
bool same_keys(uint32_t code_point) {
  const ShellState& shell = app.shell;
  KeyChord strokes[2];
  if (key_text_strokes(static_cast<char32_t>(code_point), strokes) != 1) return false;
  return strokes[0].count == shell.typed_count &&
         std::memcmp(strokes[0].keys, shell.typed_keys, shell.typed_count) == 0;
}

// While only the ROM reads the keys: the character's strokes join the keyboard script's, held
// as long as the key that typed it. It takes the place of the stroke that key queued for its
// own meaning (CAPS SHIFT and 2 for a '"' typed with Shift+2), when no frame has seen that yet.
void type_through_script(const KeyChord* strokes, int count, uint32_t holder) {
  KeyChord held{};
  if (holder != 0 && key_script_holds(machine, holder, &held)) {
    // The host's own repeat of the character held: the ROM repeats the held keys itself.
    if (same_chord(held, strokes[count - 1])) return;
    if (key_script_restroke(machine, strokes[0], holder)) {
      if (count == 1) return;
      key_script_let_go(machine, holder);
      key_script_stroke(machine, strokes[1], holder);
      return;
    }
    key_script_let_go(machine, holder);  // the key's meaning has been typed already; the character follows
  }
  for (int i = 0; i < count; ++i) key_script_stroke(machine, strokes[i], i == count - 1 ? holder : 0);
}

// While the program reads the keyboard itself: the character's keys go down at once in place
// of its key's own meaning, and are held until that key goes up (for one frame at least).
void type_at_once(const KeyChord& chord, uint32_t vk) {
  ShellState& shell = app.shell;
  if (!shell_is_shift_key(vk)) map_host_key(vk, 0xFF);
  for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0xFF);
  shell.typed_vk = vk;
  shell.typed_count = chord.count;
  std::memcpy(shell.typed_keys, chord.keys, sizeof shell.typed_keys);
  shell_update_shift_mask();
  for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0x00);
  shell.typed_fresh = 1;
  // A character that came with no key of its own is a tap: held for the next frame only.
  shell.typed_tap = shell_is_shift_key(vk) || vk == 0 ? 1 : 0;
}

void release_typed_keys() {
  ShellState& shell = app.shell;
  for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0xFF);
  shell.typed_count = 0;
  shell.typed_tap = shell.typed_fresh = 0;
}

}  // namespace

void shell_text_char(uint32_t code_point) {
  ShellState& shell = app.shell;
  const char32_t c = static_cast<char32_t>(code_point);
  if (shell.pasting || typed_by_its_own_key(c)) return;
  KeyChord strokes[2];
  const int count = key_text_strokes(c, strokes);
  if (count == 0) return;  // no Spectrum key types it: the host key's own meaning stands
  const uint32_t vk = shell.last_down_vk;
  // (Shift and Ctrl always go straight to the matrix; any other key did when it went down
  // while the program read the keys itself, and its character follows it there.)
  if (key_script_rom_reads_keys(machine) && (shell_is_shift_key(vk) || !shell_key_direct(vk))) {
    // A character belongs to the key that typed it, never to a Shift or Ctrl held meanwhile.
    type_through_script(strokes, count, shell_is_shift_key(vk) ? 0 : vk);
    // Come before its own key's key-down, it stands for that key, which then types nothing more.
    shell.char_awaits_key = shell_is_shift_key(vk) ? 1 : 0;
    shell_update_shift_mask();
    return;
  }
  // The host's own repeat of a character still held: the program sees the keys held.
  if (shell_typed_key_held(vk) && same_keys(code_point)) return;
  if (count == 1) {
    type_at_once(strokes[0], vk);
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
  return shell.typed_count > 0 && !shell.typed_tap && shell.typed_vk == vk;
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
  // A typed character whose key went up before a frame saw it comes up a frame later.
  if (shell.typed_count && shell.typed_tap) release_typed_keys();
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
