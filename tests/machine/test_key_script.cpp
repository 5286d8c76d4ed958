// The keyboard's character map, key names, and the key script played frame by frame, on its own
// and typing into the ROM's editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/key_script.h"
#include "machine/key_text.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/scheduler.h"
#include "screen_text.h"
#include "test_support.h"

namespace {

constexpr uint8_t CAPS = KEY_CAPS_SHIFT;
constexpr uint8_t SYM = KEY_SYMBOL_SHIFT;

std::vector<uint8_t> keys_of(const KeyChord& chord) { return {chord.keys, chord.keys + chord.count}; }

TEST(KeyText, EveryCharacterOfTheKeyboardHasItsKeys) {
  struct Case {
    char32_t character;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;  // empty: one stroke
  };
  const Case cases[] = {
      {'a', {0x10}, {}},        {'Z', {CAPS, 0x01}, {}},   {'0', {0x40}, {}},       {'7', {0x43}, {}},
      {' ', {KEY_SPACE}, {}},   {'\n', {KEY_ENTER}, {}},   {'!', {SYM, 0x30}, {}},  {'@', {SYM, 0x31}, {}},
      {'#', {SYM, 0x32}, {}},   {'$', {SYM, 0x33}, {}},    {'%', {SYM, 0x34}, {}},  {'&', {SYM, 0x44}, {}},
      {'\'', {SYM, 0x43}, {}},  {'(', {SYM, 0x42}, {}},    {')', {SYM, 0x41}, {}},  {'_', {SYM, 0x40}, {}},
      {'<', {SYM, 0x23}, {}},   {'>', {SYM, 0x24}, {}},    {'"', {SYM, 0x50}, {}},  {';', {SYM, 0x51}, {}},
      {'=', {SYM, 0x61}, {}},   {'+', {SYM, 0x62}, {}},    {'-', {SYM, 0x63}, {}},  {'^', {SYM, 0x64}, {}},
      {0x2191, {SYM, 0x64}, {}}, {':', {SYM, 0x01}, {}},   {0xA3, {SYM, 0x02}, {}}, {'?', {SYM, 0x03}, {}},
      {'/', {SYM, 0x04}, {}},   {'*', {SYM, 0x74}, {}},    {',', {SYM, 0x73}, {}},  {'.', {SYM, 0x72}, {}},
      {'[', {CAPS, SYM}, {SYM, 0x54}}, {']', {CAPS, SYM}, {SYM, 0x53}}, {'{', {CAPS, SYM}, {SYM, 0x13}},
      {'}', {CAPS, SYM}, {SYM, 0x14}}, {'~', {CAPS, SYM}, {SYM, 0x10}}, {'|', {CAPS, SYM}, {SYM, 0x11}},
      {'\\', {CAPS, SYM}, {SYM, 0x12}}, {0xA9, {CAPS, SYM}, {SYM, 0x50}},
  };
  for (const Case& c : cases) {
    KeyChord strokes[2];
    const int count = key_text_strokes(c.character, strokes);
    ASSERT_EQ(count, c.second.empty() ? 1 : 2) << "U+" << std::hex << static_cast<uint32_t>(c.character);
    EXPECT_EQ(keys_of(strokes[0]), c.first) << "U+" << std::hex << static_cast<uint32_t>(c.character);
    if (count == 2) {
      EXPECT_EQ(keys_of(strokes[1]), c.second);
    }
  }
  for (char32_t none : {char32_t{'`'}, char32_t{'\t'}, char32_t{0}, char32_t{0xE9}, char32_t{0x20AC}}) {
    KeyChord strokes[2];
    EXPECT_EQ(key_text_strokes(none, strokes), 0) << "U+" << std::hex << static_cast<uint32_t>(none);
  }
}

TEST(KeyText, KeyNamesParse) {
  struct Case {
    const char* names;
    std::vector<uint8_t> keys;
  };
  const Case good[] = {
      {"A", {0x10}},           {"q", {0x20}},          {"9", {0x41}},         {"ENTER", {KEY_ENTER}},
      {"space", {KEY_SPACE}},  {"SYMBOL+P", {SYM, 0x50}}, {"CAPS+SYMBOL", {CAPS, SYM}},
      {"UP", {CAPS, 0x43}},    {"DOWN", {CAPS, 0x44}}, {"LEFT", {CAPS, 0x34}}, {"RIGHT", {CAPS, 0x42}},
      {"DELETE", {CAPS, 0x40}}, {"CAPS+UP", {CAPS, 0x43}}, {"LEFT+RIGHT", {CAPS, 0x34, 0x42}},
  };
  for (const Case& c : good) {
    KeyChord chord{};
    ASSERT_TRUE(key_chord_parse(c.names, &chord)) << c.names;
    EXPECT_EQ(keys_of(chord), c.keys) << c.names;
  }
  for (const char* bad : {"", "+", "A+", "+A", "AB", "ESC", "A+B+C+D", "SYMBOL+UP+DOWN", "F1"}) {
    KeyChord chord{};
    EXPECT_FALSE(key_chord_parse(bad, &chord)) << bad;
  }
}

// The matrix bit of one key: true while it is down.
bool down(uint8_t code) { return (machine.key_matrix[code >> 4] & (1u << (code & 15))) == 0; }

// A clean machine with every key up.
void clear_keys() {
  clear_machine();
  for (uint8_t& row : machine.key_matrix) row = 0xFF;
}

TEST(KeyScript, HoldsAndReleasesFrameByFrame) {
  clear_keys();
  KeyChord chord{};
  ASSERT_TRUE(key_chord_parse("SYMBOL+P", &chord));
  ASSERT_TRUE(key_script_push(machine, chord, 3, 2));
  ASSERT_TRUE(key_script_wait(machine, 2));
  ASSERT_TRUE(key_script_push(machine, KeyChord{{KEY_ENTER}, 1}, 1, 0));
  // Frame by frame: which of P and ENTER are down after the script has played that frame.
  const std::string expected = "PPP....E";
  std::string seen;
  for (size_t frame = 0; frame < expected.size(); ++frame) {
    ASSERT_TRUE(key_script_busy(machine)) << frame;
    key_script_frame(machine);
    seen += down(0x50) && down(SYM) ? 'P' : down(KEY_ENTER) ? 'E' : '.';
  }
  EXPECT_EQ(seen, expected);
  key_script_frame(machine);
  EXPECT_FALSE(down(KEY_ENTER));
  EXPECT_FALSE(key_script_busy(machine));
}

TEST(KeyScript, ClearReleasesAndRefusesWhatDoesNotFit) {
  clear_keys();
  ASSERT_TRUE(key_script_push(machine, KeyChord{{0x10}, 1}, 5, 0));
  key_script_frame(machine);
  EXPECT_TRUE(down(0x10));
  key_script_clear(machine);
  EXPECT_FALSE(down(0x10));
  EXPECT_FALSE(key_script_busy(machine));

  size_t bad = 99;
  EXPECT_FALSE(key_script_type(machine, "10 p\"caf\xC3\xA9\"", &bad));  // é has no key
  EXPECT_EQ(bad, 8u);
  EXPECT_FALSE(key_script_type(machine, "ab\xC3", &bad));  // a UTF-8 sequence cut short
  EXPECT_EQ(bad, 2u);
  EXPECT_FALSE(key_script_busy(machine)) << "nothing queued from a refused text";

  const std::string too_long(KEY_SCRIPT_CAPACITY + 1, 'a');
  EXPECT_FALSE(key_script_type(machine, too_long, &bad));
  EXPECT_EQ(bad, too_long.size());
  EXPECT_FALSE(key_script_busy(machine));
}

// Types text into the ROM's editor from the copyright screen and runs until the script is done.
// Typing starts at the reset: the script waits for the ROM to come up to its prompt.
void type_into_rom(const std::string& text) {
  clear_machine();
  machine_reset(machine);
  size_t bad = 0;
  ASSERT_TRUE(key_script_type(machine, text, &bad)) << bad;
  for (int frame = 0; frame < 50 * 60 && key_script_busy(machine); ++frame) run_frame(machine, 1, nullptr);
  ASSERT_FALSE(key_script_busy(machine));
  run_frames(machine, 50);
}

TEST(KeyScript, TypesEveryCharacterOnceIntoTheRom) {
  REQUIRE_ROM();
  // In K mode P is PRINT; the 40 characters of the string then come out one for one, with
  // doubled letters, the symbols, the keyword pairs and the extended-mode symbols.
  type_into_rom("p\"Aa bb;:=+-*/<>,.?!@#$%&'()_^[]{}~|\\\xC2\xA3\"\n");
  EXPECT_EQ(trimmed(screen_row_text(0)), "Aa bb;:=+-*/<>,.?!@#$%&'()_^[]{}");
  EXPECT_EQ(trimmed(screen_row_text(1)), "~|\\\xC2\xA3");  // the ROM's character 0x60, read back as £
}

TEST(KeyScript, TypesAProgramLineByLineAndRunsIt) {
  REQUIRE_ROM();
  // Keywords as on the real keyboard: P is PRINT and R is RUN at the start of a statement.
  type_into_rom("10 p\"ONE\"\n20 p 1<>2;\" \";3<=2\n30 p\"TWO\"\nr\n");
  EXPECT_EQ(trimmed(screen_row_text(0)), "ONE");
  EXPECT_EQ(trimmed(screen_row_text(1)), "1 0");
  EXPECT_EQ(trimmed(screen_row_text(2)), "TWO");
  EXPECT_EQ(trimmed(screen_row_text(23)), "0 OK, 30:1");
}

}  // namespace
