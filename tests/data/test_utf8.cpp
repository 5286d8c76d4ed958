// UTF-8: what the decoder takes and refuses, the encoder's bytes, and the UTF-16 names Windows
// gets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "data/utf8.h"

namespace {

TEST(Utf8, DecodesWellFormedCharactersAndRefusesEverythingElse) {
  struct Case {
    std::string_view bytes;
    size_t length;  // 0: refused
    char32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\xC2\xA3", 2, U'\u00A3'},          // £
      {"\xE2\x86\x91", 3, U'\u2191'},      // the up arrow
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"\x80", 0, 0},                      // a continuation byte first
      {"\xC1\x81", 0, 0},                  // 'A' in an overlong form
      {"\xE0\x80\x81", 0, 0},              // overlong
      {"\xF0\x80\x80\x81", 0, 0},          // overlong
      {"\xED\xA0\x80", 0, 0},              // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},          // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},      // five bytes
      {"\xC2", 0, 0},                      // cut short
      {"\xE2\x86", 0, 0},                  // cut short
      {"\xC2\x41", 0, 0},                  // no continuation byte
  };
  for (const Case& c : cases) {
    char32_t code_point = 0xFFFF;
    const size_t length = utf8_decode(c.bytes, 0, &code_point);
    EXPECT_EQ(length, c.length) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(code_point, c.length != 0 ? c.code_point : 0xFFFF) << "a refusal leaves it as it was";
  }
  // From an offset inside the text, up to its end and no further.
  char32_t code_point = 0;
  EXPECT_EQ(utf8_decode(std::string_view("x\xC2\xA9y", 4), 1, &code_point), 2u);
  EXPECT_EQ(code_point, U'\u00A9');
  EXPECT_EQ(utf8_decode(std::string_view("x\xC2\xA9", 2), 1, &code_point), 0u);
}

TEST(Utf8, EncodesEachLengthAndDecodesItBack) {
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'~', "~"},
      {U'\u00A3', "\xC2\xA3"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u20AC', "\xE2\x82\xAC"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const auto& [code_point, bytes] : cases) {
    char out[4] = {};
    const size_t length = utf8_encode(code_point, out);
    EXPECT_EQ(std::string_view(out, length), bytes) << static_cast<uint32_t>(code_point);
    char32_t back = 0;
    EXPECT_EQ(utf8_decode(std::string_view(out, length), 0, &back), length);
    EXPECT_EQ(back, code_point);
  }
}

TEST(Utf8, SpanTakesTheContinuationBytesAfterALead) {
  const std::string_view text("a\xE2\x82\xAC" "b\x80\x80" "c\xE2\x82", 10);
  EXPECT_EQ(utf8_span(text, 0), 1u);
  EXPECT_EQ(utf8_span(text, 1), 3u);  // the euro sign
  EXPECT_EQ(utf8_span(text, 4), 3u);  // b and two stray continuation bytes
  EXPECT_EQ(utf8_span(text, 7), 1u);
  EXPECT_EQ(utf8_span(text, 8), 2u);  // a lead cut short at the end
}

TEST(Utf8, ConvertsNamesToUtf16WithSurrogatePairs) {
  std::u16string out;
  ASSERT_TRUE(utf8_to_utf16("Caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80.tap", out));
  EXPECT_EQ(out, u"Caf\u00E9 \u20AC\U0001F600.tap");
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[6], 0xD83D);
  EXPECT_EQ(out[7], 0xDE00);

  // A name in another code page is not UTF-8: refused whole, not half converted.
  EXPECT_FALSE(utf8_to_utf16("caf\xE9.tap", out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(utf8_to_utf16("", out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
