// The host keyboard on the emulated 40-key matrix: letters and digits by name, and a few host
// keys that stand for a Spectrum key combined with CAPS SHIFT or SYMBOL SHIFT.
#include <cstdint>

#include "shell/host.h"
#include "shell/shell.h"
#include "machine/ports.h"
#include "shell/shell_state.h"

namespace {

// Emulated key codes (half-row * 16 + bit) of A..Z and 0..9.
constexpr uint8_t LETTER_KEYS[26] = {
    0x10, 0x74, 0x03, 0x12, 0x22, 0x13, 0x14, 0x64, 0x52, 0x63, 0x62, 0x61, 0x72,
    0x73, 0x51, 0x50, 0x20, 0x23, 0x11, 0x24, 0x53, 0x04, 0x21, 0x02, 0x54, 0x01};
constexpr uint8_t DIGIT_KEYS[10] = {0x40, 0x30, 0x31, 0x32, 0x33, 0x34, 0x44, 0x43, 0x42, 0x41};

constexpr uint8_t KEY_0 = 0x40;
constexpr uint8_t KEY_5 = 0x34;
constexpr uint8_t KEY_6 = 0x44;
constexpr uint8_t KEY_7 = 0x43;
constexpr uint8_t KEY_8 = 0x42;
constexpr uint8_t KEY_M = 0x72;
constexpr uint8_t KEY_N = 0x73;

// A key with its shift. The shifts are not counted: releasing the pair releases the shift even
// when another held key still wants it.
void press_pair(uint8_t key, uint8_t shift, uint8_t value) {
  key_matrix_set(machine, key, value);
  key_matrix_set(machine, shift, value);
}

}  // namespace

void map_host_key(uint32_t vk, uint8_t value) {
  if (vk >= 'A' && vk <= 'Z') {
    key_matrix_set(machine, LETTER_KEYS[vk - 'A'], value);
    return;
  }
  if (vk >= '0' && vk <= '9') {
    key_matrix_set(machine, DIGIT_KEYS[vk - '0'], value);
    return;
  }
  switch (vk) {
    case VK_CODE_BACK: press_pair(KEY_0, KEY_CAPS_SHIFT, value); break;  // DELETE
    case VK_CODE_RETURN: key_matrix_set(machine, KEY_ENTER, value); break;
    case VK_CODE_SHIFT: key_matrix_set(machine, KEY_CAPS_SHIFT, value); break;
    case VK_CODE_CONTROL: key_matrix_set(machine, KEY_SYMBOL_SHIFT, value); break;
    case VK_CODE_SPACE: key_matrix_set(machine, KEY_SPACE, value); break;
    case VK_CODE_LEFT: press_pair(KEY_5, KEY_CAPS_SHIFT, value); break;
    case VK_CODE_UP: press_pair(KEY_7, KEY_CAPS_SHIFT, value); break;
    case VK_CODE_RIGHT: press_pair(KEY_8, KEY_CAPS_SHIFT, value); break;
    case VK_CODE_DOWN: press_pair(KEY_6, KEY_CAPS_SHIFT, value); break;
    case VK_CODE_COMMA: press_pair(KEY_N, KEY_SYMBOL_SHIFT, value); break;
    case VK_CODE_PERIOD: press_pair(KEY_M, KEY_SYMBOL_SHIFT, value); break;
    default: break;
  }
}
