#include "tools/calldb/ulsfields.h"

#include <algorithm>
#include <string>

#include "dos/ascii.h"
#include "tools/calldb/ulsrows.h"

namespace uls {
namespace {

// More fields than any row of a known layout holds with its stray '|'s.
constexpr std::size_t kMaxFields = 128;

bool AllOf(std::string_view s, bool (*is)(char)) { return std::all_of(s.begin(), s.end(), is); }

bool SameUpper(std::string_view s, std::string_view upper) {
  return s.size() == upper.size() &&
         std::equal(s.begin(), s.end(), upper.begin(), [](char a, char b) { return ascii::Upper(a) == b; });
}

bool OneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return SameUpper(s, w); });
}

// One or two letters, a digit, one to four letters: a call's shape.
bool CallShape(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && ascii::IsLetter(s[i])) ++i;
  if (i < 1 || i > 2 || i >= s.size() || !ascii::IsDigit(s[i])) return false;
  const std::string_view tail = s.substr(i + 1);
  return !tail.empty() && tail.size() <= 4 && AllOf(tail, ascii::IsLetter);
}

// The fields of fixed form of an EN row, each in its place.
bool AnchorsHold(const std::string_view* f) {
  const std::string_view middle = ascii::TrimBlanks(f[en::kMiddle]), state = ascii::TrimBlanks(f[en::kState]),
                         zip = ascii::TrimBlanks(f[en::kZip]), applicant = ascii::TrimBlanks(f[en::kApplicantType]);
  return CallShape(ascii::TrimBlanks(f[en::kCall])) &&
         OneOf(ascii::TrimBlanks(f[en::kEntityType]), {"L", "CL", "CE", "CR", "CS", "E", "O", "R", "S"}) &&
         middle.size() <= 1 && AllOf(middle, ascii::IsLetter) &&
         OneOf(ascii::TrimBlanks(f[en::kSuffix]), {"", "JR", "SR", "II", "III", "IV", "V"}) && state.size() == 2 &&
         AllOf(state, ascii::IsLetter) && (zip.size() == 5 || zip.size() == 9) && AllOf(zip, ascii::IsDigit) &&
         applicant.size() == 1 && ascii::IsLetter(applicant[0]);
}

// The letters and digits of the text, in upper case: blanks, the separator
// and marks such as a hyphen that it may stand for are passed over.
std::string Squeezed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (ascii::IsLetter(c) || ascii::IsDigit(c) || c == ',') out += ascii::Upper(c);
  }
  return out;
}

// Whether `text` is the pieces one after the other.
bool Joins(std::string_view text, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (text.substr(0, piece.size()) != piece) return false;
    text.remove_prefix(piece.size());
  }
  return text.empty();
}

// Whether the entity name reads as the person's name: LAST[ SUFFIX],
// FIRST[ MI], the suffix also taken at the end.
bool PersonsName(const std::string_view* f) {
  const std::string entity = Squeezed(f[en::kEntityName]);
  const std::string last = Squeezed(f[en::kLast]), suffix = Squeezed(f[en::kSuffix]), first = Squeezed(f[en::kFirst]),
                    middle = Squeezed(f[en::kMiddle]);
  for (std::string_view s : {std::string_view(suffix), std::string_view()}) {
    for (std::string_view m : {std::string_view(middle), std::string_view()}) {
      if (Joins(entity, {last, s, ",", first, m})) return true;
    }
  }
  return Joins(entity, {last, ",", first, middle, suffix});
}

// The fields from raw[first] to raw[last] as one, with their separators.
std::string_view Span(const std::string_view* raw, std::size_t first, std::size_t last) {
  const char* begin = raw[first].data();
  return std::string_view(begin, static_cast<std::size_t>(raw[last].data() + raw[last].size() - begin));
}

// Whether each of raw[first] to raw[last] holds text: a separator written
// inside a field stands between two pieces of it.
bool Pieces(const std::string_view* raw, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last; ++i) {
    if (ascii::TrimBlanks(raw[i]).empty()) return false;
  }
  return true;
}

// The EN row `raw` with `name` extra fields taken into the entity name (or,
// `into_first`, the first name) and `street` extra fields into the street.
void Fold(const std::string_view* raw, std::size_t name, bool into_first, std::size_t street, std::string_view* out) {
  for (std::size_t i = 0; i < kEnLayout.used; ++i) {
    const std::size_t shift = i <= en::kFirst ? 0 : i <= en::kStreet ? name : name + street;
    out[i] = raw[i + shift];
  }
  if (name > 0) {
    if (into_first) {
      out[en::kFirst] = Span(raw, en::kFirst, en::kFirst + name);
    } else {
      out[en::kEntityName] = Span(raw, en::kEntityName, en::kEntityName + name);
      out[en::kFirst] = raw[en::kFirst + name];
    }
  }
  if (street > 0) out[en::kStreet] = Span(raw, en::kStreet + name, en::kStreet + name + street);
}

}  // namespace

RowShape ReadRow(std::string_view row, const Layout& layout, std::string_view* out) {
  RowShape shape;
  shape.count = SplitFields(row, out, layout.used);
  shape.whole = shape.count >= layout.used && shape.count <= kMaxFields;
  return shape;
}

RowShape ReadEnRow(std::string_view row, std::string_view* out) {
  RowShape shape;
  const std::size_t n = SplitFields(row, out, kEnLayout.used);
  shape.count = n;
  if (n < kEnLayout.used || n > kMaxFields) return shape;
  if (n <= kEnLayout.fields || AnchorsHold(out)) {
    shape.whole = true;
    return shape;
  }
  std::string_view raw[kMaxFields];
  SplitFields(row, raw, kMaxFields);
  // The one folding of the extra fields that puts every field of fixed form
  // in its place.
  std::string_view tried[kEnLayout.used];
  std::size_t fits = 0;
  const std::size_t extra = n - kEnLayout.fields;
  for (std::size_t name = 0; name <= extra; ++name) {
    for (std::size_t street = 0; name + street <= extra; ++street) {
      if (name + street == 0) continue;
      for (const bool into_first : {false, true}) {
        if (into_first && name == 0) continue;
        const std::size_t named = into_first ? en::kFirst : en::kEntityName;
        if (name > 0 && !Pieces(raw, named, named + name)) continue;
        if (street > 0 && !Pieces(raw, en::kStreet + name, en::kStreet + name + street)) continue;
        Fold(raw, name, into_first, street, tried);
        if (!AnchorsHold(tried)) continue;
        // A person's extra fields go where the entity name reads as the
        // person's name; an entity's into the entity name.
        const bool person = SameUpper(ascii::TrimBlanks(tried[en::kApplicantType]), "I");
        if (name > 0 && (person ? !PersonsName(tried) : into_first)) continue;
        if (++fits > 1) {
          shape.count = n;
          return shape;
        }
        std::copy(tried, tried + kEnLayout.used, out);
        shape.count = n - name - street;
      }
    }
  }
  shape.whole = fits == 1;
  shape.folded = shape.whole;
  if (!shape.whole) shape.count = n;
  return shape;
}

}  // namespace uls
