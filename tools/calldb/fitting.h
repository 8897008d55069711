// Names and addresses made to fit the record and the label. The label
// program prints the first 31 characters of each entry line (the name line
// "FIRST M LAST SUFFIX", the street line, the city line), the record holds
// each field in its own width. A text that fits both is left as it is;
// one that does not is shortened in the order a reader of the label loses
// least by, each step only as far as needed, and every step is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/calldb/station.h"

namespace fit {

// Characters of an entry line the label shows.
constexpr std::size_t kLabelWidth = 31;

enum class Field { kFirst, kLast, kSuffix, kStreet, kCity };
enum class How {
  kAbbreviated,  // written with the standard abbreviations; nothing lost
  kInitial,      // a first name shortened to its initial
  kCut,          // a part of the text is not on the disc: words given up, or its end cut
};

struct Change {
  Field field;
  How how;
  std::string whole;  // the text before it was fitted
};

// Fits a station whose name and address fields hold the whole texts:
// - the middle initial is the middle name's first letter;
// - a first name longer than its field, or one on a name line longer than
//   the label, is shortened to its initial (with that the name line always
//   fits: 1 + 3 + 20 + 1 + 4 characters);
// - a last name (a club's name) longer than its field is written with the
//   club words' short forms from its end backwards;
// - a street longer than the label is written by the Postal Service's
//   standards (streetline.h: marks removed, the standard abbreviations);
// then, where `may_cut`, what still does not fit is cut: a last name after
// its last whole word within its field (at the field's width when its first
// word alone is longer), a suffix and a city at their field's width, a
// street by giving up words that hold no number, then after its last whole
// word (streetline.h). Without `may_cut` a field that is still too long is
// left for StationProblem to refuse. Appends what was done to `changes`.
void FitStation(Station& station, bool may_cut, std::vector<Change>& changes);

// The name line as the lookup prints it from the record, less the blanks
// that end it.
std::size_t NameLineWidth(const Station& station);

// What the fitting of a run did, station by station: counts for the
// summary and, for every station that lost something (an initial, a cut),
// the lines of the report.
class Log {
 public:
  // One written station and what fitting did to it.
  void Add(const Station& fitted, std::span<const Change> changes);

  // The report: a header line, then one tab-separated line per loss:
  // call, field, the text written, the whole text.
  const std::string& Report() const { return report_; }

  // The summary's lines, those whose count is not 0; `report` names the
  // report file, or is empty when none was asked for.
  void PrintSummary(std::FILE* out, const std::string& report) const;

 private:
  std::uint64_t abbreviated_streets_ = 0, abbreviated_names_ = 0, initials_ = 0;
  std::uint64_t cut_names_ = 0, cut_streets_ = 0, cut_cities_ = 0, cut_stations_ = 0, lossy_stations_ = 0;
  std::string report_ = "call\tfield\twritten\twhole\n";
};

}  // namespace fit
