// UTF-8 as RFC 3629 defines it: one to four bytes a character, shortest form only, no
// surrogates, nothing past U+10FFFF.
#include "data/utf8.h"

#include <cstdint>

namespace {

// Continuation bytes have the form 10xxxxxx, so only the top two bits are compared.
bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t utf8_decode(std::string_view text, size_t offset, char32_t* code_point) {
  // Reads relative to offset; bytes beyond the lead are read only after the length check below.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[offset + i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;  // below it the form is overlong
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return 0;  // a continuation byte, or a lead byte that only overlong or too large forms use
  }
  // Cannot underflow because offset lies inside text. A sequence cut short, such as E2 82 at the
  // end of text, returns 0.
  if (text.size() - offset < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
    // Example: E2 82 AC starts with value 0x2, then becomes 0x82, then 0x20AC.
    value = value << 6 | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and is rejected as overlong; F4 90 80 80 exceeds 0x10FFFF.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

size_t utf8_encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Always at least 1, and never runs past the end of text.
size_t utf8_span(std::string_view text, size_t offset) {
  size_t end = offset + 1;
  while (end < text.size() && is_continuation(static_cast<uint8_t>(text[end]))) ++end;
  return end - offset;
}

bool utf8_to_utf16(std::string_view text, std::u16string& out) {
  out.clear();
  for (size_t offset = 0; offset < text.size();) {
    char32_t c = 0;
    const size_t length = utf8_decode(text, offset, &c);
    if (length == 0) {
      // Emptied so that a failure leaves no partial text behind.
      out.clear();
      return false;
    }
    offset += length;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Example: U+1F600 becomes 0xF600, giving the pair 0xD83D (0xD800 | 0x3D) and 0xDE00 (0xDC00
      // | 0x200).
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  }
  return true;
}
