// The fields of a row of the licence tables, by position in the layout the
// import knows (EN.dat 30 fields, HD.dat 59, AM.dat 18).
//
// A row is read by position when it holds at least the fields the import
// uses; fields after the last one used are ignored. An EN row with more
// fields than the layout is the layout grown at its end when the fields of
// fixed form stand in their places (call sign, entity type, middle initial,
// suffix, state, ZIP code, applicant type); otherwise a '|' written inside
// a free-text field is looked for: extra fields between the entity type and
// the middle initial belong to the entity name or the first name (whichever
// makes the entity name read "LAST[ SUFFIX], FIRST[ MI]" as a person's
// does, the entity name for an entity), those between the suffix and the
// state to the street, each piece so joined holding text. A row that no
// such folding fits, or two fit, is rejected.
#pragma once

#include <cstddef>
#include <string_view>

namespace uls {

// A table's layout: its field count, and how many leading fields the import
// uses.
struct Layout {
  std::size_t fields;
  std::size_t used;
};

constexpr Layout kEnLayout{30, 24};
constexpr Layout kHdLayout{59, 9};
constexpr Layout kAmLayout{18, 6};

// The fields the import reads, 0-based.
namespace en {
constexpr std::size_t kId = 1, kCall = 4, kEntityType = 5, kEntityName = 7, kFirst = 8, kMiddle = 9, kLast = 10,
                      kSuffix = 11, kStreet = 15, kCity = 16, kState = 17, kZip = 18, kPoBox = 19, kApplicantType = 23;
}

// How a row was read.
struct RowShape {
  bool whole = false;     // read; false: rejected for its fields
  bool folded = false;    // a stray '|' was taken into a free-text field
  std::size_t count = 0;  // its fields, after folding
};

// Reads the first `layout.used` fields of a row into `out`.
RowShape ReadRow(std::string_view row, const Layout& layout, std::string_view* out);

// Reads the first kEnLayout.used fields of an EN row into `out`, folding
// stray separators as above.
RowShape ReadEnRow(std::string_view row, std::string_view* out);

}  // namespace uls
