// The short forms that make a name or an address fit: for street lines the
// United States Postal Service's standard forms (Publication 28, "Postal
// Addressing Standards": the street suffixes of Appendix C1, the secondary
// unit designators of Appendix C2, the directionals, and the rural route,
// highway contract, post office box and urbanization forms of its chapter
// 2); for club names the common words of amateur radio club names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace abbrev {

// What a word, or a run of words, of a street line can be.
enum class Street {
  kSuffix,        // ends the street's name: AVENUE, AVE, PARK
  kDirectional,   // NORTH, N, SOUTHWEST, SW
  kUnit,          // a secondary unit designator taking a number or letter: SUITE, STE
  kUnitAlone,     // one that stands alone: REAR, BASEMENT, BSMT
  kBoxOrRoute,    // POST OFFICE BOX, PO BOX, RURAL ROUTE, RR, HC, BOX
  kUrbanization,  // URBANIZACION, URB
};

struct Found {
  std::string_view short_form;  // empty: none
  bool capitals = false;        // an initialism or a directional: never in small letters
};

// The standard form of `words` (upper case, single blanks between words) as
// a `kind`: its abbreviation, or the words themselves where they are the
// standard form already ("RD" is the suffix RD, "PARK" the suffix PARK);
// empty when they are no `kind`.
Found StreetForm(Street kind, std::string_view words);

// The most words a street form of `kind` spans.
std::size_t LongestStreetForm(Street kind);

// The short form of a club name's `words`, or an empty view when it has none.
Found ClubForm(std::string_view words);

// `short_form` in the case of the text it replaces (AVENUE, Avenue, avenue:
// AVE, Ave, ave); in capitals where `found.capitals`.
std::string InCaseOf(const Found& found, std::string_view replaced);

// Shortens words of a club's name by the club words, one entry at a time
// from the end of the text backwards, until the text is at most `width`
// characters or no entry is left. Word boundaries are blanks; a word's
// trailing '.', ',', ';' or ':' stays behind its short form. Everything
// else, the spacing too, is left as it is. True when a word was shortened.
bool ShortenClubName(std::string& text, std::size_t width);

}  // namespace abbrev
