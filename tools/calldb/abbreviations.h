// The short forms that make a name or an address fit: for street lines the
// United States Postal Service's standard abbreviations (Publication 28,
// "Postal Addressing Standards": the street suffixes of Appendix C1, the
// secondary unit designators of Appendix C2, the directionals, and the
// rural route, highway contract and post office box forms of its chapter
// 2); for club names the common words of amateur radio club names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace abbrev {

// One table of words, or runs of words, and their short forms.
enum class Table { kStreet, kClub };

// The short form of `words` (upper case, single blanks between words) in
// `table`, or an empty view when it has none shorter.
struct Found {
  std::string_view short_form;
  bool capitals = false;  // an initialism or a directional: never in small letters
};
Found Lookup(Table table, std::string_view words);

// The most words one entry of `table` spans.
std::size_t LongestEntry(Table table);

// Shortens words of `text` by `table`, one entry at a time from the end of
// the text backwards, until the text is at most `width` characters or no
// entry is left. Word boundaries are blanks; a word's trailing '.', ',',
// ';' or ':' stays behind its short form. A short form takes the case of
// the word it replaces (AVENUE, Avenue, avenue: AVE, Ave, ave), an
// initialism or a directional capitals always. Everything else, the spacing
// too, is left as it is. True when a word was shortened.
bool ShortenToFit(std::string& text, std::size_t width, Table table);

}  // namespace abbrev
