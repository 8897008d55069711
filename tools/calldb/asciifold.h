// Letters outside ASCII written as ASCII, for the disc's plain-ASCII records:
// the one rule for every input of mkcalldb.
#pragma once

#include <string>
#include <string_view>

// Takes the next character off the front of `text` and gives its ASCII
// spelling: an ASCII byte as itself; above ASCII a UTF-8 sequence, or else a
// single byte read as Latin-1, as its base letter or letters (E for an E
// with an accent, "ss" for a sharp s), '?' where it has none. A spelling of
// one byte is held in `one`.
std::string_view NextAscii(std::string_view& text, char& one);

// The whole of `text` so spelt.
std::string FoldToAscii(std::string_view text);
