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

// Frames between the key strokes of held-back messages: a key held one frame and released for
// four, so that the ROM's two last-key slots are never both taken when the next key comes.
constexpr uint8_t HELD_BACK_STROKE_FRAMES = 5;

void play_held_back(bool all_at_once);

// The key's release as it reaches the machine, once any frame it was owed has run.
void key_released(uint32_t vk) {
  ShellState& shell = machine.shell;
  if (uint8_t bit = keypad_bit(vk)) {
    shell.kempston_keypad &= static_cast<uint8_t>(~bit);
    update_kempston();
    return;
  }
  if (shell.typed_count && shell.typed_vk == vk) {
    if (shell.typed_wait > 0) {
      shell.typed_tap = 1;  // its keys go down for one frame when the wait is over
      return;
    }
    for (int i = 0; i < shell.typed_count; ++i) key_matrix_set(shell.typed_keys[i], 0xFF);
    shell.typed_count = 0;
    shell_update_shift_mask();
    return;
  }
  // While a typed character owns the shifts, the host's Shift and Ctrl come back at its end.
  if (shell.shifts_masked && is_shift_key(vk)) return;
  map_host_key(vk, 0xFF);
}

void key_down_now(uint32_t vk) {
  ShellState& shell = machine.shell;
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

void key_up_now(uint32_t vk) {
  ShellState& shell = machine.shell;
  if (bit_set(shell.keys_fresh, vk)) {
    set_bit(shell.keys_release_due, vk, true);
    return;
  }
  key_released(vk);
}

}  // namespace

bool shell_down_held_back(uint32_t vk) {
  const ShellState& shell = machine.shell;
  constexpr uint8_t capacity = sizeof shell.held_back / sizeof shell.held_back[0];
  for (uint8_t i = 0; i < shell.held_back_count; ++i) {
    const ShellState::HeldBackKey& key = shell.held_back[(shell.held_back_head + i) % capacity];
    if (key.kind == HELD_KEY_DOWN && key.value == vk) return true;
  }
  return false;
}

namespace {

// While a typed character waits for its key to rest, or key messages held back before are
// still to be played, a new one joins the end of the line. Returns false when it may go through.
bool hold_back(uint8_t kind, uint32_t value) {
  ShellState& shell = machine.shell;
  if (shell.typed_wait == 0 && shell.held_back_count == 0) return false;
  constexpr uint8_t capacity = sizeof shell.held_back / sizeof shell.held_back[0];
  if (shell.held_back_count == capacity) {
    // Far more than anyone types in a few frames; played at once rather than lost, so that no
    // key stays down for want of its release.
    play_held_back(true);
    if (shell.typed_wait == 0 && shell.held_back_count == 0) return false;
    if (shell.held_back_count == capacity) return false;
  }
  shell.held_back[(shell.held_back_head + shell.held_back_count) % capacity] = {kind, value};
  ++shell.held_back_count;
  return true;
}

// Plays held-back key messages in order. Paced, it stops where the keyboard needs a frame to
// pass: after a key-down, for the ROM to see that key on its own (a key's release then waits
// for the frame, as for any tap), and when a typed character has to wait again.
void play_held_back(bool all_at_once) {
  ShellState& shell = machine.shell;
  constexpr uint8_t capacity = sizeof shell.held_back / sizeof shell.held_back[0];
  while (shell.held_back_count > 0) {
    const ShellState::HeldBackKey key = shell.held_back[shell.held_back_head];
    // Releases and the shifts go on; a key stroke waits its turn, and the character a key typed
    // goes with its key-down.
    if (!all_at_once) {
      const bool typed_busy = shell.typed_wait > 0 || shell.typed_tap;
      if (key.kind == HELD_CHAR && typed_busy) return;
      if (key.kind == HELD_KEY_DOWN && !is_shift_key(key.value) &&
          (typed_busy || shell.held_back_rest > 0 || bit_set(shell.keys_fresh, key.value)))
        return;
    }
    shell.held_back_head = static_cast<uint8_t>((shell.held_back_head + 1) % capacity);
    --shell.held_back_count;
    switch (key.kind) {
      case HELD_KEY_DOWN:
        key_down_now(key.value);
        if (!is_shift_key(key.value)) shell.held_back_rest = HELD_BACK_STROKE_FRAMES;
        break;
      case HELD_KEY_UP:
        key_up_now(key.value);
        break;
      default:
        shell_type_char(key.value);
        break;
    }
  }
  shell.held_back_head = 0;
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
  // The keyboard belongs to the pasted text until it is typed or Esc stops it. The host's own
  // repeat of the key that typed the character still held changes nothing.
  if (machine.shell.pasting || shell_typed_key_held(vk) || hold_back(HELD_KEY_DOWN, vk)) return;
  key_down_now(vk);
}

void shell_key_up(uint32_t vk) {
  const ShellState& shell = machine.shell;
  if (shell.pasting) return;
  // The key of the waiting typed character goes up at once (that makes it a tap), unless this
  // is the release of a later stroke of the same key, still held back.
  const bool typed_key = shell.typed_count && shell.typed_vk == vk && !shell_down_held_back(vk);
  if (!typed_key && hold_back(HELD_KEY_UP, vk)) return;
  key_up_now(vk);
}

bool shell_hold_back_char(uint32_t code_point) { return hold_back(HELD_CHAR, code_point); }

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
  // What this frame's keyboard looked like, before any release held back for it goes through.
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 5; ++bit) {
      uint8_t& rest = shell.key_rest_left[row][bit];
      if (!(machine.key_matrix[row] >> bit & 1))
        rest = KEY_REST_FRAMES;
      else if (rest > 0)
        --rest;
    }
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
  if (shell.held_back_rest > 0) --shell.held_back_rest;
  play_held_back(false);
}

void shell_keys_let_go() {
  ShellState& shell = machine.shell;
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
  for (int i = 0; i < 8; ++i) shell.keys_fresh[i] = shell.keys_release_due[i] = 0;
  shell.typed_count = 0;
  shell.typed_wait = shell.typed_tap = 0;
  shell.held_back_count = shell.held_back_head = shell.held_back_rest = 0;
  shell.kempston_keypad = 0;
  update_kempston();
}
