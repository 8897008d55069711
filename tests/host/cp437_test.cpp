/*
 * Checks a two-way mapping between code page 437 bytes and Unicode. A table of sample codes pins
 * the glyph and its UTF-8 form, a sweep checks that glyphs differ and typed characters return to
 * their byte, and the last test covers characters that have none.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

TEST(Cp437, GlyphsOfTheScreen) {
  struct {
    int code;
    char32_t glyph;
    const char* utf8;
  } cases[] = {
      {0, U' ', " "},
      {1, U'\u263A', "\xe2\x98\xba"},
      {7, U'\u2022', "\xe2\x80\xa2"},
      {13, U'\u266A', "\xe2\x99\xaa"},
      {27, U'\u2190', "\xe2\x86\x90"},
      {'A', U'A', "A"},
      {127, U'\u2302', "\xe2\x8c\x82"},
      {0x82, U'\u00E9', "\xc3\xa9"},
      {0xB0, U'\u2591', "\xe2\x96\x91"},
      {0xC9, U'\u2554', "\xe2\x95\x94"},
      {0xDB, U'\u2588', "\xe2\x96\x88"},
      {0xE1, U'\u00DF', "\xc3\x9f"},
      {0xFE, U'\u25A0', "\xe2\x96\xa0"},
      {255, U' ', " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437::Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
    EXPECT_STREQ(cp437::GlyphUtf8(static_cast<std::uint8_t>(c.code)), c.utf8) << c.code;
  }
}

// Every glyph but the blank ones is its own character, so the screen can be
// read back unambiguously and typed text maps back to its byte.
TEST(Cp437, GlyphsAreDistinctAndMapBack) {
  std::set<char32_t> seen;
  // 0 and 255 stay out because both show the same space as code 32, so inserting them would fail.
  for (int code = 1; code < 255; ++code) {
    char32_t g = cp437::Glyph(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(g).second) << code;
    // Codes below 32 have no way back: U+263A is the glyph of code 1, yet FromUnicode gives -1 for
    // it.
    if (code >= 32 && code != 127) {
      EXPECT_EQ(cp437::FromUnicode(g), code) << code;
    }
  }
  EXPECT_EQ(cp437::FromUnicode(U'\u00A0'), 255);
}

TEST(Cp437, CharactersOutsideTheCodePage) {
  for (char32_t c : {U'\u20AC', U'\u263A', U'\r', U'\x7f', U'\x85', U'\U0001F600'})
    EXPECT_EQ(cp437::FromUnicode(c), -1) << static_cast<unsigned>(c);
}

}  // namespace
