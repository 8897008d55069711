#include "host/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each input's first sequence: its length (0 when it is not well-formed) and
// its character.
TEST(Utf8, DecodesOnlyWellFormedSequences) {
  struct {
    std::string bytes;
    std::size_t length;
    char32_t ch;
  } cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA9", 2, U'\u00E9'},
      {"\xE2\x82\xAC", 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"\x80", 0, 0},                  // a continuation byte alone
      {"\xC0\xAF", 0, 0},              // overlong '/'
      {"\xE0\x80\xAF", 0, 0},          // overlong '/'
      {"\xED\xA0\x80", 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},      // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},  // no such lead byte
      {"\xC3", 0, 0},                  // cut short
      {"\xE2\x82", 0, 0},
      {"\xC3(", 0, 0},  // not a continuation
  };
  for (const auto& c : cases) {
    char32_t ch = 0;
    EXPECT_EQ(utf8::Decode(c.bytes.data(), c.bytes.size(), ch), c.length) << c.bytes;
    if (c.length != 0) {
      EXPECT_EQ(ch, c.ch) << c.bytes;
    }
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (char32_t ch :
       {U'\0', U'A', U'\u00E9', U'\u07FF', U'\u0800', U'\u2554', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    const std::string bytes = utf8::Encode(ch);
    char32_t back = 0;
    EXPECT_EQ(utf8::Decode(bytes.data(), bytes.size(), back), bytes.size()) << static_cast<unsigned>(ch);
    EXPECT_EQ(back, ch);
  }
}

}  // namespace
