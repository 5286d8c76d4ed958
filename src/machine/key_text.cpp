// The character map of the Spectrum keyboard: each key's letter or digit and the symbol that
// SYMBOL SHIFT gives it, plus the few symbols that need the extended mode.
#include "machine/key_text.h"

#include <array>

#include "machine/ports.h"

namespace {

// The 40 keys in matrix order: half-row 0 is CAPS SHIFT, Z, X, C, V and so on. '\0' marks the
// shifts, ENTER and SPACE, which type no character of their own.
constexpr std::array<const char*, 8> KEY_ROWS = {
    "\0ZXCV", "ASDFG", "QWERT", "12345", "09876", "POIUY", "\0LKJH", "\0\0MNB",
};

// The symbol each key gives with SYMBOL SHIFT (in the editor's L and C modes), in the same order.
// Keys whose SYMBOL SHIFT gives a keyword rather than a character have '\0'.
constexpr std::array<const char*, 8> SYMBOL_ROWS = {
    "\0:\0?/", "\0\0\0\0\0", "\0\0\0<>", "!@#$%", "_)('&", "\";\0\0\0", "\0=+-^", "\0\0.,*",
};

constexpr char32_t POUND = 0xA3;
constexpr char32_t COPYRIGHT = 0xA9;
constexpr char32_t UP_ARROW = 0x2191;

// The extended mode's symbols, each SYMBOL SHIFT with a letter key.
struct ExtendedSymbol {
  char32_t symbol;
  char key;
};
constexpr ExtendedSymbol EXTENDED_SYMBOLS[] = {
    {'[', 'Y'}, {']', 'U'}, {'{', 'F'}, {'}', 'G'}, {'~', 'A'}, {'|', 'S'}, {'\\', 'D'}, {COPYRIGHT, 'P'},
};

// The matrix code of the key marked with letter or digit c (upper case), or -1.
int key_for_character(char c) {
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 5; ++bit)
      if (KEY_ROWS[row][bit] == c && c != '\0') return row << 4 | bit;
  return -1;
}

int key_for_symbol(char32_t symbol) {
  if (symbol == POUND) return 0x02;     // X
  if (symbol == UP_ARROW) symbol = '^';  // what the Spectrum's character set shows for '^'
  if (symbol == 0 || symbol > 0x7F) return -1;
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 5; ++bit)
      if (static_cast<char32_t>(static_cast<unsigned char>(SYMBOL_ROWS[row][bit])) == symbol)
        return row << 4 | bit;
  return -1;
}

KeyChord chord(std::initializer_list<int> keys) {
  KeyChord result{};
  for (int key : keys) result.keys[result.count++] = static_cast<uint8_t>(key);
  return result;
}

bool add_key(KeyChord* out, uint8_t key) {
  for (int i = 0; i < out->count; ++i)
    if (out->keys[i] == key) return true;
  if (out->count == 3) return false;
  out->keys[out->count++] = key;
  return true;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool name_is(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (upper(name[i]) != expected[i]) return false;
  return true;
}

// Adds the keys one name stands for. false on an unknown name or too many keys.
bool add_named_keys(std::string_view name, KeyChord* out) {
  if (name.size() == 1) {
    const int key = key_for_character(upper(name[0]));
    return key >= 0 && add_key(out, static_cast<uint8_t>(key));
  }
  struct Named {
    std::string_view name;
    int key;            // the key itself
    bool caps_shifted;  // held with CAPS SHIFT
  };
  static constexpr Named NAMED[] = {
      {"ENTER", KEY_ENTER, false}, {"SPACE", KEY_SPACE, false},  {"CAPS", KEY_CAPS_SHIFT, false},
      {"SYMBOL", KEY_SYMBOL_SHIFT, false}, {"LEFT", 0x34, true}, {"DOWN", 0x44, true},
      {"UP", 0x43, true},          {"RIGHT", 0x42, true},        {"DELETE", 0x40, true},
  };
  for (const Named& named : NAMED) {
    if (!name_is(name, named.name)) continue;
    if (named.caps_shifted && !add_key(out, KEY_CAPS_SHIFT)) return false;
    return add_key(out, static_cast<uint8_t>(named.key));
  }
  return false;
}

}  // namespace

int key_text_strokes(char32_t code_point, KeyChord out[2]) {
  if (code_point == '\n') {
    out[0] = chord({KEY_ENTER});
    return 1;
  }
  if (code_point == ' ') {
    out[0] = chord({KEY_SPACE});
    return 1;
  }
  if (code_point >= 'a' && code_point <= 'z') {
    out[0] = chord({key_for_character(static_cast<char>(code_point - 'a' + 'A'))});
    return 1;
  }
  if (code_point >= 'A' && code_point <= 'Z') {
    out[0] = chord({KEY_CAPS_SHIFT, key_for_character(static_cast<char>(code_point))});
    return 1;
  }
  if (code_point >= '0' && code_point <= '9') {
    out[0] = chord({key_for_character(static_cast<char>(code_point))});
    return 1;
  }
  if (const int key = key_for_symbol(code_point); key >= 0) {
    out[0] = chord({KEY_SYMBOL_SHIFT, key});
    return 1;
  }
  for (const ExtendedSymbol& extended : EXTENDED_SYMBOLS) {
    if (extended.symbol != code_point) continue;
    out[0] = chord({KEY_CAPS_SHIFT, KEY_SYMBOL_SHIFT});
    out[1] = chord({KEY_SYMBOL_SHIFT, key_for_character(extended.key)});
    return 2;
  }
  return 0;
}

bool key_chord_parse(std::string_view names, KeyChord* out) {
  KeyChord result{};
  while (true) {
    const size_t plus = names.find('+');
    const std::string_view name = names.substr(0, plus);
    if (name.empty() || !add_named_keys(name, &result)) return false;
    if (plus == std::string_view::npos) break;
    names.remove_prefix(plus + 1);
  }
  *out = result;
  return true;
}
