/*
 * Spells text in ASCII one character at a time: plain bytes pass through, others become a code
 * point and then two letters, or one from a table indexed by that code point. NextAscii moves the
 * caller's view forward and needs at least one byte in it, which the loop in FoldToAscii sees to.
 */
#include "tools/calldb/asciifold.h"

#include <cstdint>

#include "host/utf8.h"

namespace {

// ASCII base letters of U+00C0..U+00FF and U+0100..U+017F; '?' where there
// is none, or where Ligature() gives two letters.
constexpr char kLatin1Base[] =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??"
    "aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";
constexpr char kExtendedABase[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLl"
    "NnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
// Less the closing null. A letter too few or too many would shift every spelling after it.
static_assert(sizeof kLatin1Base - 1 == 64);
static_assert(sizeof kExtendedABase - 1 == 128);

const char* Ligature(std::uint32_t cp) {
  switch (cp) {
    case 0xC6:
      return "AE";
    case 0xDF:
      return "ss";
    case 0xE6:
      return "ae";
    case 0x132:
      return "IJ";
    case 0x133:
      return "ij";
    case 0x152:
      return "OE";
    case 0x153:
      return "oe";
    default:
      return nullptr;
  }
}

}  // namespace

std::string_view NextAscii(std::string_view& text, char& one) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  one = static_cast<char>(c);
  if (c < 0x80) {
    text.remove_prefix(1);
    return {&one, 1};
  }
  char32_t cp = c;
  const std::size_t len = utf8::Decode(text.data(), text.size(), cp);
  text.remove_prefix(len ? len : 1);  // not UTF-8: a Latin-1 byte
  if (const char* two = Ligature(cp)) return two;
  one = '?';
  // U+00C9, an E with an acute accent, is entry 9: E.
  if (cp >= 0xC0 && cp <= 0xFF) one = kLatin1Base[cp - 0xC0];
  if (cp >= 0x100 && cp <= 0x17F) one = kExtendedABase[cp - 0x100];
  return {&one, 1};
}

std::string FoldToAscii(std::string_view text) {
  std::string folded;
  char one;
  while (!text.empty()) folded += NextAscii(text, one);
  return folded;
}
