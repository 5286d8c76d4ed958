// UTF-8: the one decoder and encoder that the machine's typing, the screen's text, the shell,
// the backends and the runner share.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Decodes the character that starts at text[offset] into *code_point and returns its length in
// bytes (1 to 4). Returns 0 when the bytes there are not well-formed UTF-8: a continuation byte
// where a character should start, a lead byte no character uses, a sequence cut short, an
// overlong form, a surrogate or a value beyond U+10FFFF; *code_point is then left as it was.
// offset must be inside text.
size_t utf8_decode(std::string_view text, size_t offset, char32_t* code_point);

// Writes the UTF-8 form of code_point (at most U+10FFFF) into out, which has room for 4 bytes,
// and returns its length.
size_t utf8_encode(char32_t code_point, char* out);

// The bytes of the character at offset as a message shows them: the byte there and the
// continuation bytes that follow it, however many (at least 1).
size_t utf8_span(std::string_view text, size_t offset);

// The UTF-16 form of a UTF-8 text, as Windows names its files; false, with out empty, when the
// text is not well-formed UTF-8.
bool utf8_to_utf16(std::string_view text, std::u16string& out);
