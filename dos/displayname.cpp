/*
 * Turns UTF-8 into code page 437 one character at a time; a malformed byte is stepped over singly,
 * so the loop always moves on to the end.
 */
#include "dos/displayname.h"

#include <cstring>

#include "host/cp437.h"
#include "host/utf8.h"

namespace dos {

void DisplayName(const char* utf8, PathText& shown) {
  shown.Clear();
  std::size_t left = std::strlen(utf8);
  while (left > 0) {
    char32_t ch = 0;
    const std::size_t n = utf8::Decode(utf8, left, ch);
    const int code = n == 0 ? -1 : cp437::FromUnicode(ch);
    shown += code < 0 ? '?' : static_cast<char>(code);
    const std::size_t used = n == 0 ? 1 : n;
    utf8 += used;
    left -= used;
  }
}

}  // namespace dos
