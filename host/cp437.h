// Code page 437, the character set of the PC text screen, against Unicode.
#pragma once

#include <cstdint>

namespace cp437 {

// The glyph the screen shows for `code`: the control codes 1-31 and 127 as
// their PC symbols, 0 and 255 as a blank.
char32_t Glyph(std::uint8_t code);

// The same glyph as a NUL-terminated UTF-8 string (1 to 3 bytes).
const char* GlyphUtf8(std::uint8_t code);

// The code page 437 byte for a character typed or read as Unicode: printable
// ASCII as itself, the upper half (128-255) from its characters; -1 where
// the code page has no such character. Control characters are not
// characters here and give -1.
int FromUnicode(char32_t ch);

}  // namespace cp437
