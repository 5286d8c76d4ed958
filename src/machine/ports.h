// The processor's I/O ports: the ULA on every even port, the AY chip on its select/write/read
// ports, and the 40-key keyboard matrix.
#pragma once
#include <cstdint>

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

// value 0x00 presses the key, 0xFF releases it. code = half-row * 16 + bit.
void key_matrix_set(uint8_t code, uint8_t value);

// Key codes of the emulated keyboard.
inline constexpr uint8_t KEY_CAPS_SHIFT = 0x00;
inline constexpr uint8_t KEY_ENTER = 0x60;
inline constexpr uint8_t KEY_SPACE = 0x70;
inline constexpr uint8_t KEY_SYMBOL_SHIFT = 0x71;
