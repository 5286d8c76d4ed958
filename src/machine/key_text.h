// Which keys of the Spectrum's keyboard type a character, and the names of the keys.
#pragma once
#include <cstdint>
#include <string_view>

// Up to three keys held together, as matrix codes (half-row * 16 + bit, see machine/ports.h).
struct KeyChord {
  uint8_t keys[3];
  uint8_t count;

  bool operator==(const KeyChord&) const = default;
};

// The key strokes that type code_point in the ROM's editor: letters and digits are their keys,
// capitals add CAPS SHIFT, every symbol printed in red on the keys adds SYMBOL SHIFT ('"' is
// SYMBOL+P, '£' SYMBOL+X, '^' SYMBOL+H), '\n' is ENTER and ' ' SPACE. The symbols that only the
// extended mode reaches ('[', ']', '{', '}', '~', '|', '\\', '©') take two strokes: CAPS+SYMBOL to
// enter the mode, then SYMBOL and the key. Returns the number of strokes, 0 when no key types it.
int key_text_strokes(char32_t code_point, KeyChord out[2]);

// Parses '+'-joined key names, case-insensitive: A-Z, 0-9, ENTER, SPACE, CAPS, SYMBOL, and UP,
// DOWN, LEFT, RIGHT, DELETE (each CAPS SHIFT with a digit). false on an unknown or empty name,
// or when the names need more than three keys.
bool key_chord_parse(std::string_view names, KeyChord* out);
