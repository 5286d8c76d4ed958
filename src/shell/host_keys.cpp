// Host keys on their way to the emulated keyboard and joystick: which modifiers are held, the
// numeric keypad as a Kempston joystick, game controllers, and taps that must not be lost.
// A key that goes down and up again between two frames keeps its key down until a whole frame
// has run with it, so that a program that reads the keyboard once a frame still sees it.
#include <cstring>

#include "shell/host.h"
#include "shell/shell.h"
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

bool is_shift_key(uint32_t vk) { return vk == VK_CODE_SHIFT || vk == VK_CODE_CONTROL; }

void note_shift_key(uint32_t vk, bool down) {
  ShellState& shell = app.shell;
  if (vk == VK_CODE_SHIFT) shell.caps_key_held = down ? 1 : 0;
  if (vk == VK_CODE_CONTROL) shell.symbol_key_held = down ? 1 : 0;
}

// Frames between the key strokes of held-back messages: a key held one frame and released for
// four, so that the ROM's two last-key slots are never both taken when the next key comes.
constexpr uint8_t HELD_BACK_STROKE_FRAMES = 5;

void play_held_back(bool all_at_once);

// The key's release as it reaches the machine, once any frame it was owed has run.
void key_released(uint32_t vk) {
  ShellState& shell = app.shell;
  note_shift_key(vk, false);
  if (uint8_t bit = keypad_bit(vk)) {
    shell.kempston_keypad &= static_cast<uint8_t>(~bit);
    update_kempston();
  }
  // The key that typed the character held now (whatever kind of key it is) lets it go; its own
  // meaning gave way to the character's keys when it was typed.
  if (shell.typed_count && shell.typed_vk == vk) {
    // A repeat of the key since may have pressed its own meaning again.
    map_host_key(vk, 0xFF);
    if (shell.typed_wait > 0 || shell.typed_fresh) {
      // Its keys go down (or stay down) for one whole frame, and are released at its end.
      shell.typed_tap = 1;
      if (shell.typed_wait == 0)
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
  // While a typed character owns the shifts, the host's Shift and Ctrl come back at its end.
  if (shell.shifts_masked && is_shift_key(vk)) return;
  map_host_key(vk, 0xFF);
}

void key_down_now(uint32_t vk) {
  ShellState& shell = app.shell;
  set_bit(shell.keys_fresh, vk, true);
  set_bit(shell.keys_release_due, vk, false);
  shell.last_down_vk = vk;
  if (uint8_t bit = keypad_bit(vk)) {
    shell.kempston_keypad |= bit;
    update_kempston();
    return;
  }
  note_shift_key(vk, true);
  if (shell.shifts_masked && is_shift_key(vk)) return;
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


// The frames until the Spectrum keys that host key vk presses have rested (see KEY_REST_FRAMES),
// or -1 when it presses none. Found by pressing it on a copy of the keyboard.
int host_key_rest(uint32_t vk) {
  ShellState& shell = app.shell;
  uint8_t before[8];
  std::memcpy(before, machine.key_matrix, sizeof before);
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
  map_host_key(vk, 0x00);
  int rest = -1;
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 5; ++bit) {
      if (machine.key_matrix[row] >> bit & 1) continue;
      const uint8_t code = static_cast<uint8_t>(row << 4 | bit);
      if (code == KEY_CAPS_SHIFT || code == KEY_SYMBOL_SHIFT) continue;
      // A key down now stays down whatever comes: waiting would only wait for a release that
      // may itself be held back behind this key.
      const int left = !(before[row] >> bit & 1) ? 0 : shell.key_rest_left[row][bit];
      if (left > rest) rest = left;
    }
  std::memcpy(machine.key_matrix, before, sizeof before);
  return rest;
}

// While a typed character waits for its key to rest, or key messages held back before are
// still to be played, a new one joins the end of the line. Returns false when it may go through.
bool hold_back(uint8_t kind, uint32_t value) {
  ShellState& shell = app.shell;
  if (shell.typed_wait == 0 && shell.held_back_count == 0) return false;
  constexpr uint16_t capacity = sizeof shell.held_back / sizeof shell.held_back[0];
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

// Plays held-back key messages in order, paced like typing the ROM can follow. A key stroke (a
// key-down that presses a Spectrum key, or a character typed as one) waits until the keys it
// presses have rested and a few frames have passed since the last stroke, and then a frame sees
// the keyboard as it is before anything else moves. Releases, the shifts and keys that press no
// Spectrum key (the apostrophe key, whose '"' came as a character) go straight on.
void play_held_back(bool all_at_once) {
  ShellState& shell = app.shell;
  constexpr uint16_t capacity = sizeof shell.held_back / sizeof shell.held_back[0];
  const auto pop = [&] {
    const ShellState::HeldBackKey key = shell.held_back[shell.held_back_head];
    shell.held_back_head = static_cast<uint16_t>((shell.held_back_head + 1) % capacity);
    --shell.held_back_count;
    return key;
  };
  // A character typed as a stroke of its own (it went down, or waits to).
  const auto typed_now = [&] { return shell.typed_count > 0 && (shell.typed_fresh || shell.typed_wait > 0); };
  while (shell.held_back_count > 0) {
    const ShellState::HeldBackKey& next = shell.held_back[shell.held_back_head];
    const int rest = next.kind == HELD_KEY_DOWN && !is_shift_key(next.value) ? host_key_rest(next.value) : -1;
    if (!all_at_once) {
      const bool typed_busy = shell.typed_count > 0 && (shell.typed_wait > 0 || shell.typed_tap);
      const bool pacing = typed_busy || shell.held_back_rest > 0;
      if (next.kind == HELD_CHAR && pacing) return;
      if (rest >= 0 && (pacing || rest > 0 || bit_set(shell.keys_fresh, next.value))) return;
    }
    const ShellState::HeldBackKey key = pop();
    switch (key.kind) {
      case HELD_KEY_DOWN:
        key_down_now(key.value);
        if (rest < 0 || all_at_once) break;
        // The character this key typed goes with it, taking the key's own meaning over before
        // any frame sees it.
        if (shell.held_back_count > 0 && shell.held_back[shell.held_back_head].kind == HELD_CHAR)
          shell_type_char(pop().value);
        shell.held_back_rest = HELD_BACK_STROKE_FRAMES;
        return;
      case HELD_KEY_UP:
        key_up_now(key.value);
        break;
      default:
        shell_type_char(key.value);
        if (all_at_once || !typed_now()) break;
        shell.held_back_rest = HELD_BACK_STROKE_FRAMES;
        return;
    }
  }
  shell.held_back_head = 0;
}

}  // namespace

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
  // The keyboard belongs to the pasted text until it is typed or Esc stops it. The host's own
  // repeat of the key that typed the character still held changes nothing.
  if (app.shell.pasting || shell_typed_key_held(vk) || hold_back(HELD_KEY_DOWN, vk)) return;
  key_down_now(vk);
}

void shell_key_up(uint32_t vk) {
  if (app.shell.pasting || hold_back(HELD_KEY_UP, vk)) return;
  key_up_now(vk);
}

bool shell_hold_back_char(uint32_t code_point) { return hold_back(HELD_CHAR, code_point); }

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
    // With nothing held back the keyboard is up to date with the host (and a paste, which takes
    // the keys' messages, has not followed them); else it has the shifts as far as it has got.
    if (shell.held_back_count == 0) {
      shell.caps_key_held = shell.shift_held;
      shell.symbol_key_held = shell.ctrl_held;
    }
    key_matrix_set(machine, KEY_CAPS_SHIFT, shell.caps_key_held ? 0x00 : 0xFF);
    key_matrix_set(machine, KEY_SYMBOL_SHIFT, shell.symbol_key_held ? 0x00 : 0xFF);
  }
}

void shell_frame_done() {
  ShellState& shell = app.shell;
  shell.typed_fresh = 0;  // a frame has seen the typed character's keys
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
  ShellState& shell = app.shell;
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
  for (int i = 0; i < 8; ++i) shell.keys_fresh[i] = shell.keys_release_due[i] = 0;
  shell.typed_count = 0;
  shell.typed_wait = shell.typed_tap = shell.typed_fresh = 0;
  shell.held_back_count = shell.held_back_head = shell.held_back_rest = 0;
  shell.kempston_keypad = 0;
  update_kempston();
}
