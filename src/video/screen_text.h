// The screen read back as text: each 8 x 8 character cell of the display file matched against
// the character set the machine prints with, in either polarity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int TEXT_ROWS = 24;
inline constexpr int TEXT_COLUMNS = 32;
// A cell that shows something no glyph of the character set matches; reads as '?'.
inline constexpr uint8_t TEXT_UNKNOWN = 0x00;

// One character code per cell (0x20-0x7F, 0x60 being the pound sign and 0x7F the copyright
// sign), or TEXT_UNKNOWN; the 768 cells lie row after row.
struct ScreenText {
  uint8_t cells[TEXT_ROWS][TEXT_COLUMNS];
};

// Reads the display file of memory (the whole 64 KB address space, display at 0x4000) against
// the character set CHARS points at and then the ROM's own at 0x3D00. A blank cell (all paper
// or all ink) is a space.
void screen_text_read(const uint8_t* memory, ScreenText& text);

// True when some cell shows the character code in either character set and either polarity. A
// quick test that never misses a cell screen_text_read would read as code, for looking for text
// on a screen that changes often.
bool screen_text_shows_code(const uint8_t* memory, uint8_t code);

// One row as UTF-8, trailing spaces removed: £ and © for their codes, ^ for the up arrow, '?'
// for a cell that matches nothing.
std::string screen_text_row(const ScreenText& text, int row);

// The character codes that show utf8 on the screen (the forms screen_text_row gives, and ↑ for
// the up arrow). False when a character has no glyph; *bad_offset then holds its byte offset.
bool screen_text_codes(std::string_view utf8, std::string& codes, size_t* bad_offset);

// True when codes appear in the cells read row after row, so that text the machine wrapped from
// one row onto the next is found too. Empty codes are always found.
bool screen_text_contains(const ScreenText& text, std::string_view codes);
