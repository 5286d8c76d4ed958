// Host keys on their way to the emulated keyboard and joystick: which modifiers are held, the
// numeric keypad as a Kempston joystick, game controllers, and taps that must not be lost.
// A key that goes down and up again between two frames keeps its key down until a whole frame
// has run with it, so that a program that reads the keyboard once a frame still sees it.
#include "host/host.h"
#include "host/shell.h"
#include "machine/ports.h"
#include "machine/state.h"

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
  const ShellState& shell = machine.shell;
  machine.kempston = shell.kempston_pad | shell.kempston_pad_held_over | shell.kempston_keypad;
}

bool is_shift_key(uint32_t vk) { return vk == VK_CODE_SHIFT || vk == VK_CODE_CONTROL; }

// The key's release as it reaches the machine, once any frame it was owed has run.
void key_released(uint32_t vk) {
  ShellState& shell = machine.shell;
  if (uint8_t bit = keypad_bit(vk)) {
    shell.kempston_keypad &= static_cast<uint8_t>(~bit);
    update_kempston();
    return;
  }
  if (shell.typed_count && shell.typed_vk == vk) {
    for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(shell.typed_keys[i], 0xFF);
    shell.typed_count = 0;
    shell_update_shift_mask();
    return;
  }
  // While a typed character owns the shifts, the host's Shift and Ctrl come back at its end.
  if (shell.shifts_masked && is_shift_key(vk)) return;
  map_host_key(vk, 0xFF);
}

}  // namespace

void shell_track_modifier(uint32_t vk, bool down) {
  ShellState& shell = machine.shell;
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
  ShellState& shell = machine.shell;
  // The keyboard belongs to the pasted text until it is typed or Esc stops it.
  if (shell.pasting) return;
  set_bit(shell.keys_fresh, vk, true);
  set_bit(shell.keys_release_due, vk, false);
  shell.last_down_vk = vk;
  if (uint8_t bit = keypad_bit(vk)) {
    shell.kempston_keypad |= bit;
    update_kempston();
    return;
  }
  if (shell.shifts_masked && is_shift_key(vk)) return;
  map_host_key(vk, 0x00);
}

void shell_key_up(uint32_t vk) {
  ShellState& shell = machine.shell;
  if (shell.pasting) return;
  if (bit_set(shell.keys_fresh, vk)) {
    set_bit(shell.keys_release_due, vk, true);
    return;
  }
  key_released(vk);
}

void shell_pad(uint32_t bits) {
  ShellState& shell = machine.shell;
  const uint8_t now = static_cast<uint8_t>(bits & 0x1F);
  // A direction or fire pressed since the last frame began is held over until one has run.
  shell.kempston_pad_held_over |= now & static_cast<uint8_t>(~shell.kempston_pad);
  shell.kempston_pad = now;
  update_kempston();
}

void shell_update_shift_mask() {
  ShellState& shell = machine.shell;
  const bool wanted = shell.typed_count > 0 || shell.pasting || shell_typing_busy();
  if (wanted == (shell.shifts_masked != 0)) return;
  shell.shifts_masked = wanted ? 1 : 0;
  if (wanted) {
    key_matrix_set(KEY_CAPS_SHIFT, 0xFF);
    key_matrix_set(KEY_SYMBOL_SHIFT, 0xFF);
  } else {
    key_matrix_set(KEY_CAPS_SHIFT, shell.shift_held ? 0x00 : 0xFF);
    key_matrix_set(KEY_SYMBOL_SHIFT, shell.ctrl_held ? 0x00 : 0xFF);
  }
}

void shell_frame_done() {
  ShellState& shell = machine.shell;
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
  ShellState& shell = machine.shell;
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
  for (int i = 0; i < 8; ++i) shell.keys_fresh[i] = shell.keys_release_due[i] = 0;
  shell.typed_count = 0;
  shell.kempston_keypad = 0;
  update_kempston();
}
