// Host keys on their way to the emulated keyboard and joystick: which modifiers are held, the
// numeric keypad as a Kempston joystick, game controllers, and taps that must not be lost.
// While only the ROM reads the keyboard (its editor, INPUT, its keyboard routine), each key
// stroke goes through the keyboard script, which plays the strokes one after another at a pace
// the ROM follows, each held as long as its host key. While the program reads the keyboard with
// its own code, the keys go straight to the matrix, at once and together. There, a key that goes
// down and up again between two frames keeps its key down until a whole frame has run with it.
#include <cstring>

#include "shell/host.h"
#include "shell/shell.h"
#include "machine/key_script.h"
#include "machine/ports.h"
#include "shell/shell_state.h"

namespace {

bool bit_set(const uint32_t* bits, uint32_t vk) { return (bits[(vk >> 5) & 7] >> (vk & 31)) & 1; }

void set_bit(uint32_t* bits, uint32_t vk, bool on) {
  const uint32_t mask = 1u << (vk & 31);
  if (on)
    bits[(vk >> 5) & 7] |= mask;
  else
    bits[(vk >> 5) & 7] &= ~mask;
}

// The keypad's Kempston bit for a key (8, 2, 4, 6 the directions, 0 and 5 fire), else 0.
uint8_t keypad_bit(uint32_t vk) {
  if (vk < VK_CODE_NUMPAD0 || vk > VK_CODE_NUMPAD0 + 9) return 0;
  switch (vk - VK_CODE_NUMPAD0) {
    case 8: return KEMPSTON_UP;
    case 2: return KEMPSTON_DOWN;
    case 4: return KEMPSTON_LEFT;
    case 6: return KEMPSTON_RIGHT;
    case 0:
    case 5: return KEMPSTON_FIRE;
    default: return 0;
  }
}

void update_kempston() {
  const ShellState& shell = app.shell;
  machine.kempston = shell.kempston_pad | shell.kempston_pad_held_over | shell.kempston_keypad;
}

bool key_down(uint8_t code) { return !(machine.key_matrix[(code >> 4) & 7] >> (code & 15) & 1); }

// The Spectrum keys host key vk types with the host's Shift and Ctrl as they are now (CAPS and
// SYMBOL SHIFT); no keys when it presses none. Found by pressing it on a blank keyboard.
KeyChord host_key_chord(uint32_t vk) {
  const ShellState& shell = app.shell;
  uint8_t before[8];
  std::memcpy(before, machine.key_matrix, sizeof before);
  std::memset(machine.key_matrix, 0xFF, sizeof machine.key_matrix);
  map_host_key(vk, 0x00);
  KeyChord chord{};
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 5; ++bit) {
      const uint8_t code = static_cast<uint8_t>(row << 4 | bit);
      if (code != KEY_CAPS_SHIFT && code != KEY_SYMBOL_SHIFT && key_down(code) && chord.count < 3)
        chord.keys[chord.count++] = code;
    }
  const bool caps = key_down(KEY_CAPS_SHIFT) || shell.shift_held;
  const bool symbol = key_down(KEY_SYMBOL_SHIFT) || shell.ctrl_held;
  std::memcpy(machine.key_matrix, before, sizeof before);
  if (chord.count == 0) return chord;
  if (caps && chord.count < 3) chord.keys[chord.count++] = KEY_CAPS_SHIFT;
  if (symbol && chord.count < 3) chord.keys[chord.count++] = KEY_SYMBOL_SHIFT;
  return chord;
}

// The key's release as it reaches the machine, once any frame it was owed has run.
void key_released(uint32_t vk) {
  ShellState& shell = app.shell;
  set_bit(shell.keys_direct, vk, false);
  if (uint8_t bit = keypad_bit(vk)) {
    shell.kempston_keypad &= static_cast<uint8_t>(~bit);
    update_kempston();
  }
  // The key that typed the character held now lets it go; its own meaning gave way to the
  // character's keys when it was typed.
  if (shell.typed_count && shell.typed_vk == vk) {
    // A repeat of the key since may have pressed its own meaning again.
    map_host_key(vk, 0xFF);
    if (shell.typed_fresh) {
      // No frame has seen the character yet: its keys stay down until the frame's end.
      shell.typed_tap = 1;
      for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0x00);
      return;
    }
    for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(machine, shell.typed_keys[i], 0xFF);
    shell.typed_count = 0;
    shell.typed_tap = 0;
    shell_update_shift_mask();
    return;
  }
  if (keypad_bit(vk)) return;
  // While typed keys own the shifts, the host's Shift and Ctrl come back when they are done.
  if (shell.shifts_masked && shell_is_shift_key(vk)) return;
  map_host_key(vk, 0xFF);
}

void key_down_now(uint32_t vk) {
  ShellState& shell = app.shell;
  set_bit(shell.keys_fresh, vk, true);
  set_bit(shell.keys_release_due, vk, false);
  set_bit(shell.keys_direct, vk, true);
  if (uint8_t bit = keypad_bit(vk)) {
    shell.kempston_keypad |= bit;
    update_kempston();
    return;
  }
  if (shell.shifts_masked && shell_is_shift_key(vk)) return;
  map_host_key(vk, 0x00);
}

void key_up_now(uint32_t vk) {
  ShellState& shell = app.shell;
  if (bit_set(shell.keys_fresh, vk)) {
    set_bit(shell.keys_release_due, vk, true);
    return;
  }
  key_released(vk);
}

}  // namespace

bool shell_is_shift_key(uint32_t vk) { return vk == VK_CODE_SHIFT || vk == VK_CODE_CONTROL; }

bool shell_key_direct(uint32_t vk) { return bit_set(app.shell.keys_direct, vk); }

void shell_track_modifier(uint32_t vk, bool down) {
  ShellState& shell = app.shell;
  const uint8_t value = down ? 1 : 0;
  switch (vk) {
    case VK_CODE_SHIFT: shell.shift_held = value; break;
    case VK_CODE_CONTROL: shell.ctrl_held = value; break;
    case VK_CODE_MENU: shell.alt_held = value; break;
    case VK_CODE_COMMAND: shell.command_held = value; break;
    default: break;
  }
}

void shell_key_down(uint32_t vk) {
  ShellState& shell = app.shell;
  // The keyboard belongs to the pasted text until it is typed or Esc stops it. The host's own
  // repeat of a key held as a typed stroke changes nothing: the ROM repeats held keys itself.
  if (shell.pasting || key_script_holds(machine, vk, nullptr) || shell_typed_key_held(vk)) return;
  shell.last_down_vk = vk;
  if (key_script_rom_reads_keys(machine) && !keypad_bit(vk) && !shell_is_shift_key(vk) && !shell_key_direct(vk)) {
    // Shift and Ctrl go with the stroke; a key that presses no Spectrum key (the apostrophe
    // key) types only through its character, which follows.
    const KeyChord chord = host_key_chord(vk);
    if (chord.count == 0) return;
    if (shell.char_awaits_key) {
      shell.char_awaits_key = 0;
      return;
    }
    if (key_script_stroke(machine, chord, vk)) shell_update_shift_mask();
    return;
  }
  key_down_now(vk);
}

void shell_key_up(uint32_t vk) {
  const ShellState& shell = app.shell;
  if (shell.pasting) return;
  key_script_let_go(machine, vk);
  // Only a key that went straight onto the matrix has keys there to release.
  if (shell_key_direct(vk) || (shell.typed_count && shell.typed_vk == vk)) key_up_now(vk);
}

void shell_pad(uint32_t bits) {
  ShellState& shell = app.shell;
  const uint8_t now = static_cast<uint8_t>(bits & 0x1F);
  // A direction or fire pressed since the last frame began is held over until one has run.
  shell.kempston_pad_held_over |= now & static_cast<uint8_t>(~shell.kempston_pad);
  shell.kempston_pad = now;
  update_kempston();
}

void shell_update_shift_mask() {
  ShellState& shell = app.shell;
  const bool wanted = shell.typed_count > 0 || shell.pasting || shell_typing_busy();
  if (wanted == (shell.shifts_masked != 0)) return;
  shell.shifts_masked = wanted ? 1 : 0;
  if (wanted) {
    key_matrix_set(machine, KEY_CAPS_SHIFT, 0xFF);
    key_matrix_set(machine, KEY_SYMBOL_SHIFT, 0xFF);
  } else {
    key_matrix_set(machine, KEY_CAPS_SHIFT, shell.shift_held ? 0x00 : 0xFF);
    key_matrix_set(machine, KEY_SYMBOL_SHIFT, shell.ctrl_held ? 0x00 : 0xFF);
  }
}

void shell_frame_done() {
  ShellState& shell = app.shell;
  shell.typed_fresh = 0;  // a frame has seen the typed character's keys
  shell.char_awaits_key = 0;
  uint32_t due[8];
  for (int i = 0; i < 8; ++i) {
    due[i] = shell.keys_release_due[i];
    shell.keys_release_due[i] = 0;
    shell.keys_fresh[i] = 0;
  }
  for (uint32_t vk = 0; vk < 256; ++vk)
    if (bit_set(due, vk)) key_released(vk);
  shell.kempston_pad_held_over = 0;
  update_kempston();
  shell_typing_frame_done();
}

void shell_keys_let_go() {
  ShellState& shell = app.shell;
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
  for (int i = 0; i < 8; ++i) shell.keys_fresh[i] = shell.keys_release_due[i] = shell.keys_direct[i] = 0;
  shell.typed_count = 0;
  shell.typed_tap = shell.typed_fresh = 0;
  shell.kempston_keypad = 0;
  update_kempston();
}
