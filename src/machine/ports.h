// The processor's I/O ports: the ULA on every even port, the AY chip on its select/write/read
// ports, and the 40-key keyboard matrix.
#pragma once
#include <cstdint>

struct Machine;

void port_out(Machine& m, uint16_t port, uint8_t value);
uint8_t port_in(Machine& m, uint16_t port);

// The Kempston joystick interface answers odd ports with A5 low (0x1F as games use it): one
// byte, a bit set for each direction and the fire button held, 0 when the stick is at rest.
inline constexpr uint8_t KEMPSTON_RIGHT = 0x01;
inline constexpr uint8_t KEMPSTON_LEFT = 0x02;
inline constexpr uint8_t KEMPSTON_DOWN = 0x04;
inline constexpr uint8_t KEMPSTON_UP = 0x08;
inline constexpr uint8_t KEMPSTON_FIRE = 0x10;

// value 0x00 presses the key, 0xFF releases it. code = half-row * 16 + bit.
void key_matrix_set(Machine& m, uint8_t code, uint8_t value);

// Key codes of the emulated keyboard.
inline constexpr uint8_t KEY_CAPS_SHIFT = 0x00;
inline constexpr uint8_t KEY_ENTER = 0x60;
inline constexpr uint8_t KEY_SPACE = 0x70;
inline constexpr uint8_t KEY_SYMBOL_SHIFT = 0x71;
