// The ASCII tests against the C library's own in the "C" locale, for every
// byte: the same answers below 0x80, and no letter, digit or blank above it
// (where a Latin-1 locale's isalpha() would say yes).
#include "dos/ascii.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

TEST(Ascii, AgreesWithTheCLocaleAndTakesNoByteAbove0x7F) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool in_ascii = b < 0x80;
    SCOPED_TRACE(b);
    EXPECT_EQ(ascii::IsDigit(c), in_ascii && std::isdigit(b) != 0);
    EXPECT_EQ(ascii::IsUpper(c), in_ascii && std::isupper(b) != 0);
    EXPECT_EQ(ascii::IsLower(c), in_ascii && std::islower(b) != 0);
    EXPECT_EQ(ascii::IsLetter(c), in_ascii && std::isalpha(b) != 0);
    EXPECT_EQ(ascii::IsLetterOrDigit(c), in_ascii && std::isalnum(b) != 0);
    EXPECT_EQ(ascii::IsBlank(c), in_ascii && std::isspace(b) != 0);
    EXPECT_EQ(ascii::Upper(c), in_ascii ? static_cast<char>(std::toupper(b)) : c);
    EXPECT_EQ(ascii::Lower(c), in_ascii ? static_cast<char>(std::tolower(b)) : c);
  }
}

}  // namespace
