// UTF-8, the encoding of the host's terminal and file names.
#pragma once

#include <cstddef>
#include <string>

namespace utf8 {

// Decodes one well-formed sequence (no overlong form, no surrogate, nothing
// above U+10FFFF) at the start of s[0..len); returns its length, with the
// character in `out`, or 0 when there is none.
std::size_t Decode(const char* s, std::size_t len, char32_t& out);

// The character as UTF-8 (1 to 4 bytes).
std::string Encode(char32_t ch);

}  // namespace utf8
