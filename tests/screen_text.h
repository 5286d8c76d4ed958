// Reads text off the emulated screen by matching each character cell against the ROM's own
// character set (96 glyphs of 8 bytes at 0x3D00, characters 0x20 to 0x7F; 0x7F is the © sign).
#pragma once
#include <cstdint>
#include <string>

#include "machine/state.h"

inline uint16_t display_address(int y, int column) {
  return static_cast<uint16_t>(0x4000 + ((y & 0xC0) << 5) + ((y & 0x07) << 8) + ((y & 0x38) << 2) + column);
}

// The text of one character row of a 6912-byte screen image; cells that match no glyph read '?'.
// The © sign is returned as "©".
inline std::string screen_row_text(const uint8_t* screen, int row) {
  std::string text;
  for (int column = 0; column < 32; ++column) {
    char found = '?';
    for (int ch = 0x20; ch <= 0x7F && found == '?'; ++ch) {
      bool same = true;
      for (int line = 0; line < 8 && same; ++line)
        same = screen[display_address(row * 8 + line, column) - 0x4000] == machine.memory[0x3D00 + (ch - 0x20) * 8 + line];
      if (same) found = static_cast<char>(ch);
    }
    if (found == 0x7F)
      text += "\xC2\xA9";
    else
      text += found;
  }
  return text;
}

inline std::string screen_row_text(int row) { return screen_row_text(machine.memory + 0x4000, row); }

// Trailing spaces removed, for comparing lines of text.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
