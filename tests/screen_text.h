// Screen text for the tests: the emulator's own screen reading, on the machine's memory or on a
// 6912-byte screen image shown with the machine's character sets.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "shell/shell_state.h"
#include "video/screen_text.h"

// The text of one character row, trailing spaces removed; cells that match no glyph read '?'
// and the © sign is returned as "©".
inline std::string screen_row_text(const uint8_t* screen, int row) {
  std::vector<uint8_t> memory(machine.memory, machine.memory + 65536);
  std::copy(screen, screen + 6912, memory.begin() + 0x4000);
  ScreenText text;
  screen_text_read(memory.data(), text);
  return screen_text_row(text, row);
}

inline std::string screen_row_text(int row) { return screen_row_text(machine.memory + 0x4000, row); }

// Trailing spaces removed, for comparing lines of text.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
