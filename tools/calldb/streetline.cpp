#include "tools/calldb/streetline.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/ascii.h"
#include "tools/calldb/abbreviations.h"

namespace streetline {
namespace {

using abbrev::Street;

enum class Role {
  kName,          // a word of the street's, an urbanization's or a route's name
  kNumber,        // a house, box or route number
  kPredir,        // the directional before the street's name
  kSuffix,        // the suffix that ends it
  kPostdir,       // the directional after it
  kBoxOrRoute,    // PO BOX, RURAL ROUTE, HC ... before their number
  kUrbanization,  // URB before an urbanization's name
  kDesignator,    // a unit's designator
  kRange,         // a unit's number or letter
};

struct Word {
  std::string text;   // as written, or as shortened
  std::string upper;  // in capitals, for the tables
  Role role = Role::kName;
  int unit = -1;             // the unit it belongs to, counted from the line's start
  bool takes_range = false;  // a designator that needs a number or letter
  int name = -1;             // the name it belongs to, digits included
  bool opens_name = false;   // the first word of a name
  std::string designator;    // before "#" took its place (step 4)
  bool held = false;         // from CALLE up to its number, in a line with URB
};

using ascii::IsDigit;
using ascii::IsLetter;

bool HasDigit(std::string_view w) { return std::any_of(w.begin(), w.end(), IsDigit); }

// A unit's number or letter: 12, 8A, B, C-3, #12.
bool IsRange(std::string_view w) {
  if (!w.empty() && w[0] == '#') w.remove_prefix(1);
  return HasDigit(w) || (w.size() == 1 && IsLetter(w[0]));
}

// 1ST, 2ND, 3RD, 17TH: a floor before FL.
bool IsOrdinal(std::string_view w) {
  if (w.size() < 3 || !IsDigit(w[0])) return false;
  const std::string_view end = w.substr(w.size() - 2);
  if (end != "ST" && end != "ND" && end != "RD" && end != "TH") return false;
  return std::all_of(w.begin(), w.end() - 2, IsDigit);
}

// 1/2, 3/4: part of the house number before it.
bool IsFraction(std::string_view w) {
  const std::size_t slash = w.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == w.size()) return false;
  auto digits = [](std::string_view s) { return std::all_of(s.begin(), s.end(), IsDigit); };
  return digits(w.substr(0, slash)) && digits(w.substr(slash + 1));
}

bool Is(Street kind, std::string_view upper) { return !abbrev::StreetForm(kind, upper).short_form.empty(); }

// A letter standing alone between marks or blanks: P in P.O.
bool SingleLetterAt(const std::string& line, std::size_t i) {
  if (i >= line.size() || !IsLetter(line[i])) return false;
  const bool before = i == 0 || line[i - 1] == ' ' || line[i - 1] == '.';
  const bool after = i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '.' || line[i + 1] == ',';
  return before && after;
}

// Step 1: the words of the line without periods and commas.
std::vector<Word> WordsWithoutMarks(const std::string& line) {
  std::string clean;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool between_digits = i > 0 && i + 1 < line.size() && IsDigit(line[i - 1]) && IsDigit(line[i + 1]);
    const bool mark = (c == '.' || c == ',') && !(c == '.' && between_digits);
    if (!mark) {
      clean += c;
      continue;
    }
    // A comma between digits, or a period between single letters, joins them.
    const bool joins = c == ',' ? between_digits : i > 0 && SingleLetterAt(line, i - 1) && SingleLetterAt(line, i + 1);
    if (!joins) clean += ' ';
  }
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < clean.size()) {
    if (clean[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = clean.find(' ', i);
    if (j == std::string::npos) j = clean.size();
    Word w;
    w.text = clean.substr(i, j - i);
    for (char c : w.text) w.upper += ascii::Upper(c);
    words.push_back(w);
    i = j;
  }
  return words;
}

std::string Joined(const std::vector<Word>& words, std::size_t count) {
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) line += ' ';
    line += words[i].text;
  }
  return line;
}

std::string Joined(const std::vector<Word>& words) { return Joined(words, words.size()); }

// Joins the runs of words that make one box or route form before a number
// (POST OFFICE BOX 12, RURAL ROUTE 2) into one word.
void JoinBoxesAndRoutes(std::vector<Word>& words) {
  const std::size_t longest = abbrev::LongestStreetForm(Street::kBoxOrRoute);
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t n = std::min(longest, words.size() - i); n > 0; --n) {
      if (i + n >= words.size() || !HasDigit(words[i + n].upper)) continue;
      std::string key = words[i].upper, text = words[i].text;
      for (std::size_t k = i + 1; k < i + n; ++k) {
        key.append(1, ' ').append(words[k].upper);
        text.append(1, ' ').append(words[k].text);
      }
      if (!Is(Street::kBoxOrRoute, key)) continue;
      words[i].upper = key;
      words[i].text = text;
      words[i].role = Role::kBoxOrRoute;
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i + 1),
                  words.begin() + static_cast<std::ptrdiff_t>(i + n));
      break;
    }
  }
}

// The units that end at `end`, the last first; returns where they begin. A
// word or more always stays before them.
std::size_t MarkUnitsBefore(std::vector<Word>& words, std::size_t end) {
  std::vector<std::pair<std::size_t, std::size_t>> units;  // [begin, end), the last first
  while (end > 1) {
    const std::string& last = words[end - 1].upper;
    const std::string* before = end >= 3 ? &words[end - 2].upper : nullptr;
    std::size_t begin = end;
    if (before && IsRange(last) && (*before == "#" || Is(Street::kUnit, *before) || Is(Street::kUnitAlone, *before))) {
      begin = end - 2;  // SUITE 300, BLDG B, # 12, PH 2
      words[begin].role = Role::kDesignator;
      words[begin].takes_range = true;
      words[end - 1].role = Role::kRange;
    } else if (last.size() > 1 && last[0] == '#' && IsRange(last)) {
      begin = end - 1;  // #12
      words[begin].role = Role::kRange;
    } else if (before && (last == "FL" || last == "FLOOR") && IsOrdinal(*before)) {
      begin = end - 2;  // 17TH FLOOR
      words[begin].role = Role::kRange;
      words[end - 1].role = Role::kDesignator;
    } else if (Is(Street::kUnitAlone, last)) {
      begin = end - 1;  // REAR
      words[begin].role = Role::kDesignator;
    } else {
      break;
    }
    units.emplace_back(begin, end);
    end = begin;
  }
  for (std::size_t u = 0; u < units.size(); ++u) {
    const auto [b, e] = units[units.size() - 1 - u];
    for (std::size_t k = b; k < e; ++k) words[k].unit = static_cast<int>(u);
  }
  return end;
}

// The units at the end of the line, or before a directional that ends it
// (APT 12B NORTHEAST): the street's, left where it stands.
std::size_t MarkUnits(std::vector<Word>& words) {
  const std::size_t end = words.size();
  if (end > 3 && Is(Street::kDirectional, words[end - 1].upper)) {
    const std::size_t begin = MarkUnitsBefore(words, end - 1);
    if (begin < end - 1) {
      words[end - 1].role = Role::kPostdir;
      return begin;
    }
  }
  return MarkUnitsBefore(words, end);
}

// Marks words [begin, end) as a name, its first word as what opens it.
void MarkName(std::vector<Word>& words, std::size_t begin, std::size_t end) {
  if (begin == end) return;
  for (std::size_t k = begin; k < end; ++k) {
    words[k].role = HasDigit(words[k].upper) ? Role::kNumber : Role::kName;
    words[k].name = static_cast<int>(begin);
  }
  words[begin].opens_name = true;
}

// [HOUSE [FRACTION]] [PREDIR] NAME... [SUFFIX] [POSTDIR]
void MarkStreet(std::vector<Word>& words, std::size_t begin, std::size_t end) {
  if (begin < end && HasDigit(words[begin].upper)) words[begin++].role = Role::kNumber;
  if (begin < end && IsFraction(words[begin].upper)) words[begin++].role = Role::kNumber;
  if (end - begin >= 2 && Is(Street::kDirectional, words[end - 1].upper)) words[--end].role = Role::kPostdir;
  if (end - begin >= 2 && Is(Street::kSuffix, words[end - 1].upper)) words[--end].role = Role::kSuffix;
  if (end - begin >= 2 && Is(Street::kDirectional, words[begin].upper)) words[begin++].role = Role::kPredir;
  MarkName(words, begin, end);
}

// The words that open a street after an urbanization's name: CALLE ROSA 12.
bool OpensStreet(std::string_view upper) {
  static constexpr std::string_view kOpeners[] = {"AVE",  "AVENIDA",   "CALLE",  "CALLEJON",
                                                  "CARR", "CARRETERA", "CAMINO", "PASEO"};
  return std::find(std::begin(kOpeners), std::end(kOpeners), upper) != std::end(kOpeners);
}

// Gives every word its role: [URB NAME...] STREET [BOX-OR-ROUTE NUMBER...] [UNIT...]
void MarkRoles(std::vector<Word>& words) {
  JoinBoxesAndRoutes(words);
  const std::size_t units = MarkUnits(words);
  std::size_t street = 0;
  if (units > 0 && Is(Street::kUrbanization, words[0].upper)) {
    std::size_t number = 1;
    while (number < units && !HasDigit(words[number].upper) && !OpensStreet(words[number].upper)) ++number;
    if (number > 1 && number < units) {
      words[0].role = Role::kUrbanization;
      MarkName(words, 1, number);
      street = number;
      // CALLE ROSA 12: the street's words up to its number stay.
      for (std::size_t k = number; k < units && !words[k].held; ++k) {
        words[k].held = true;
        if (HasDigit(words[k].upper)) break;
      }
    }
  }
  std::size_t box = street;
  while (box < units && words[box].role != Role::kBoxOrRoute) ++box;
  MarkStreet(words, street, box);
  // After a box or route and its number: a street it runs along, up to the
  // next box or route.
  for (std::size_t k = box; k < units;) {
    ++k;
    if (k < units && HasDigit(words[k].upper)) words[k++].role = Role::kNumber;
    std::size_t next = k;
    while (next < units && words[next].role != Role::kBoxOrRoute) ++next;
    MarkStreet(words, k, next);
    k = next;
  }
}

// The table a word of `role` takes its standard form from.
bool KindOf(const Word& w, Street& kind) {
  switch (w.role) {
    case Role::kPredir:
    case Role::kPostdir:
      kind = Street::kDirectional;
      return true;
    case Role::kSuffix:
      kind = Street::kSuffix;
      return true;
    case Role::kDesignator:
      kind = Is(Street::kUnit, w.upper) ? Street::kUnit : Street::kUnitAlone;
      return true;
    case Role::kBoxOrRoute:
      kind = Street::kBoxOrRoute;
      return true;
    case Role::kUrbanization:
      kind = Street::kUrbanization;
      return true;
    default:
      return false;
  }
}

class Fitting {
 public:
  Fitting(std::string& line, std::size_t width) : line_(line), width_(width) {}

  bool Fits() const { return line_.size() <= width_; }

  // Writes `words` as the line; true when it fits now.
  bool Write(const std::vector<Word>& words) {
    line_ = Joined(words);
    return Fits();
  }

 private:
  std::string& line_;
  std::size_t width_;
};

// Step 2.
bool Abbreviate(std::vector<Word>& words, Fitting& fitting, Fitted& fitted) {
  for (std::size_t k = words.size(); k-- > 0;) {
    Street kind;
    if (!KindOf(words[k], kind)) continue;
    const abbrev::Found found = abbrev::StreetForm(kind, words[k].upper);
    if (found.short_form.empty() || found.short_form.size() >= words[k].text.size()) continue;
    words[k].text = abbrev::InCaseOf(found, words[k].text);
    words[k].upper = std::string(found.short_form);
    fitted.abbreviated = true;
    if (fitting.Write(words)) return true;
  }
  return false;
}

int UnitCount(const std::vector<Word>& words) {
  int most = -1;
  for (const Word& w : words) most = std::max(most, w.unit);
  return most + 1;
}

void EraseUnit(std::vector<Word>& words, int unit) {
  words.erase(std::remove_if(words.begin(), words.end(), [&](const Word& w) { return w.unit == unit; }), words.end());
}

// Once a later step has made the line fit, the designator "#" took the
// place of is written again where the line still fits with it.
bool Restored(std::vector<Word>& words, Fitting& fitting) {
  for (Word& w : words) {
    if (w.designator.empty()) continue;
    std::swap(w.text, w.designator);
    if (!fitting.Write(words)) {
      std::swap(w.text, w.designator);
      fitting.Write(words);
    }
  }
  return true;
}

bool UnitHasDigit(const std::vector<Word>& words, int unit) {
  return std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.unit == unit && HasDigit(w.upper); });
}

// Steps 3 and 6: the units before the last, the first first, whole; those
// holding a digit only where `digits`, and only for a last unit's number.
bool GiveUpEarlierUnits(std::vector<Word>& words, bool digits, Fitting& fitting, Fitted& fitted) {
  if (digits && !UnitHasDigit(words, UnitCount(words) - 1)) return false;
  for (int u = 0; u + 1 < UnitCount(words);) {
    if (UnitHasDigit(words, u) && !digits) {
      ++u;
      continue;
    }
    EraseUnit(words, u);
    for (Word& w : words) w.unit -= w.unit > u ? 1 : 0;
    fitted.gave_up = true;
    if (fitting.Write(words)) return Restored(words, fitting);
  }
  return false;
}

// Step 4.
bool PoundSign(std::vector<Word>& words, Fitting& fitting, Fitted& fitted) {
  const int last = UnitCount(words) - 1;
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    Word& designator = words[k];
    if (designator.unit != last || !designator.takes_range || designator.upper == "#") continue;
    if (!Is(Street::kUnit, designator.upper)) return false;  // PH 2: a designator standing alone
    Word& range = words[k + 1];
    designator.designator = std::exchange(designator.text, std::string(1, '#'));
    designator.upper = designator.text;
    if (range.upper[0] == '#') {
      range.text.erase(0, 1);
      range.upper.erase(0, 1);
    }
    fitted.gave_up = true;
    return fitting.Write(words);
  }
  return false;
}

// A name word that may go: not the name's first, no single letter (CALLE A),
// none that names the number after it (CALLE 45, KM 2.5, COUNTY ROAD 12).
bool MayGiveUp(const std::vector<Word>& words, std::size_t k) {
  const Word& w = words[k];
  if (w.role != Role::kName || w.opens_name || w.held || w.upper.size() < 2) return false;
  return k + 1 == words.size() || words[k + 1].name != w.name || !HasDigit(words[k + 1].upper);
}

// Step 5.
bool GiveUpNameWords(std::vector<Word>& words, Fitting& fitting, Fitted& fitted) {
  for (std::size_t k = words.size(); k-- > 0;) {
    if (!MayGiveUp(words, k)) continue;
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(k));
    fitted.gave_up = true;
    if (fitting.Write(words)) return Restored(words, fitting);
  }
  return false;
}

// Step 7.
void Cut(std::vector<Word>& words, std::string& line, std::size_t width, Fitted& fitted) {
  fitted.cut = true;
  std::size_t kept = 0, length = 0;
  while (kept < words.size() && length + (kept ? 1 : 0) + words[kept].text.size() <= width) {
    length += (kept ? 1 : 0) + words[kept].text.size();
    ++kept;
  }
  if (kept == 0) {  // not even the first word fits: cut inside it, ending on no blank
    line.resize(width);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return;
  }
  // A unit is kept whole or not at all; a box or route keeps its number.
  const int broken = words[kept - 1].unit;
  if (broken >= 0 && kept < words.size() && words[kept].unit == broken) {
    while (kept > 1 && words[kept - 1].unit == broken) --kept;
  }
  if (kept > 1 && words[kept - 1].role == Role::kBoxOrRoute) --kept;
  line = Joined(words, kept);
}

}  // namespace

Fitted Fit(std::string& line, std::size_t width, Loses loses) {
  Fitted fitted;
  if (line.size() <= width) return fitted;
  std::vector<Word> words = WordsWithoutMarks(line);
  Fitting fitting(line, width);
  const std::string before = line;
  fitting.Write(words);
  fitted.abbreviated = line != before;
  if (fitting.Fits()) return fitted;
  MarkRoles(words);
  if (Abbreviate(words, fitting, fitted) || loses == Loses::kNothing) return fitted;
  if (loses == Loses::kDesignator) {
    const std::vector<Word> abbreviated = words;
    if (!PoundSign(words, fitting, fitted)) {
      fitted.gave_up = false;
      fitting.Write(abbreviated);
    }
    return fitted;
  }
  if (GiveUpEarlierUnits(words, false, fitting, fitted) || PoundSign(words, fitting, fitted) ||
      GiveUpNameWords(words, fitting, fitted) || GiveUpEarlierUnits(words, true, fitting, fitted)) {
    return fitted;
  }
  Cut(words, line, width, fitted);
  return fitted;
}

}  // namespace streetline
