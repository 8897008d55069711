/*
 * Shrinks a station's fields to the widths of the record and the label, and keeps account of what
 * that cost. FitStation changes the station in place and appends a Change, with the text as it was
 * before, for each shortening it notes. Log::Add then takes the fitted station and those changes,
 * adds report rows for what was lost and counts stations by kind of change; PrintSummary turns the
 * counts into a few lines. Add must come after fitting, because a report row sets the field's
 * present text beside the whole one.
 */
#include "tools/calldb/fitting.h"

#include "qlook/calldb.h"
#include "tools/calldb/abbreviations.h"
#include "tools/calldb/streetline.h"

namespace fit {
namespace {

void Note(std::vector<Change>& changes, Field field, How how, const std::string& whole) {
  changes.push_back({field, how, whole});
}

// Cuts `text` to `width`, dropping the blanks the cut leaves at its end.
void CutAt(std::string& text, std::size_t width) {
  // `text` must be at least `width` long, since resize would otherwise pad it with null
  // characters; the callers test or compute this first.
  text.resize(width);
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// The length of `text` up to the end of its last whole word within
// `width`; `width` itself when the first word alone is longer.
std::size_t WholeWords(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text.size();
  // A blank just past the width means the last word ends in time. For RIVER VALLEY CLUB, width 12
  // keeps RIVER VALLEY, while width 8 falls inside VALLEY and goes back to RIVER.
  if (text[width] == ' ') return width;
  const std::size_t blank = text.rfind(' ', width);
  if (blank == std::string::npos) return width;
  std::size_t end = blank;
  while (end > 0 && text[end - 1] == ' ') --end;
  // Nothing but blanks before the word would leave an empty name, so the word itself is cut
  // instead.
  return end == 0 ? width : end;
}

const char* FieldName(Field field) {
  switch (field) {
    case Field::kFirst:
      return "first";
    case Field::kLast:
      return "last";
    case Field::kSuffix:
      return "suffix";
    case Field::kStreet:
      return "street";
    case Field::kCity:
      return "city";
  }
  return "";
}

const std::string& Written(const Station& s, Field field) {
  switch (field) {
    case Field::kFirst:
      return s.first;
    case Field::kLast:
      return s.last;
    case Field::kSuffix:
      return s.suffix;
    case Field::kStreet:
      return s.street;
    case Field::kCity:
      return s.city;
  }
  return s.city;
}

std::string Counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Each part counts for no more than its record field holds, so the result is right even before the
// fields are cut. The 3 between first and last name is counted with or without a middle initial:
// names of 5 and 7 characters and a suffix of 2, all within their fields, give 5 + 3 + 7 + 1 + 2 =
// 18.
std::size_t NameLineWidth(const Station& s) {
  auto width = [](const std::string& text, std::size_t most) { return std::min(text.size(), most); };
  const std::size_t suffix = width(s.suffix, NameSuffix.width);
  const std::size_t last = width(s.last, LastName.width);
  if (suffix > 0) return width(s.first, FirstName.width) + 3 + last + 1 + suffix;
  if (last > 0) return width(s.first, FirstName.width) + 3 + last;
  const bool middle = !s.middle.empty() && s.middle[0] != ' ';
  return middle ? width(s.first, FirstName.width) + 2 : width(s.first, FirstName.width);
}

// Without `may_cut`, a last name, suffix or city may still be too long afterwards; ReadCsvStations
// relies on its later checks to refuse such a row.
void FitStation(Station& s, bool may_cut, std::vector<Change>& changes) {
  // Shortened without a Change, so it appears in neither the report nor the counts.
  if (s.middle.size() > MiddleInitial.width) s.middle.resize(MiddleInitial.width);
  // A name of one letter is left alone, as an initial could not make it shorter.
  if (s.first.size() > 1 && (s.first.size() > FirstName.width || NameLineWidth(s) > kLabelWidth)) {
    Note(changes, Field::kFirst, How::kInitial, s.first);
    s.first.resize(1);
  }
  if (s.last.size() > LastName.width) {
    // Copied before the club words are shortened, so that both notes below carry the original
    // name.
    const std::string whole = s.last;
    if (abbrev::ShortenClubName(s.last, LastName.width)) Note(changes, Field::kLast, How::kAbbreviated, whole);
    // Tested again because the abbreviations may have been enough; if not, the same name gets both
    // notes.
    if (may_cut && s.last.size() > LastName.width) {
      Note(changes, Field::kLast, How::kCut, whole);
      CutAt(s.last, WholeWords(s.last, LastName.width));
    }
  }
  if (may_cut && s.suffix.size() > NameSuffix.width) {
    Note(changes, Field::kSuffix, How::kCut, s.suffix);
    CutAt(s.suffix, NameSuffix.width);
  }
  if (s.street.size() > kLabelWidth) {
    const std::string whole = s.street;
    // The street is measured against the label, not a record field, and `may_cut` decides how much
    // Fit may give up.
    const streetline::Fitted fitted =
        streetline::Fit(s.street, kLabelWidth, may_cut ? streetline::Loses::kWords : streetline::Loses::kDesignator);
    if (fitted.abbreviated) Note(changes, Field::kStreet, How::kAbbreviated, whole);
    if (fitted.gave_up || fitted.cut) Note(changes, Field::kStreet, How::kCut, whole);
  }
  if (may_cut && s.city.size() > City.width) {
    Note(changes, Field::kCity, How::kCut, s.city);
    CutAt(s.city, City.width);
  }
}

// The flags make each count one of stations, not of changes: a last name and a suffix both cut add
// 1 to cut_names_, though each gets its own report row.
void Log::Add(const Station& fitted, std::span<const Change> changes) {
  bool street = false, name = false, initial = false, cut_name = false, cut_street = false, cut_city = false;
  for (const Change& c : changes) {
    // An abbreviation is counted but not reported, and does not make the station a lossy one.
    if (c.how == How::kAbbreviated) {
      (c.field == Field::kStreet ? street : name) = true;
      continue;
    }
    initial |= c.how == How::kInitial;
    if (c.how == How::kCut) {
      (c.field == Field::kStreet ? cut_street : c.field == Field::kCity ? cut_city : cut_name) = true;
    }
    report_ += fitted.call + '\t' + FieldName(c.field) + '\t' + Written(fitted, c.field) + '\t' + c.whole + '\n';
  }
  abbreviated_streets_ += street;
  abbreviated_names_ += name;
  initials_ += initial;
  cut_names_ += cut_name;
  cut_streets_ += cut_street;
  cut_cities_ += cut_city;
  // At most 1 per station, so this total can be less than the three cut counts added together.
  cut_stations_ += cut_name || cut_street || cut_city;
  // An initial counts as a loss here but not as a cut above.
  lossy_stations_ += initial || cut_name || cut_street || cut_city;
}

// Prints nothing when all counts are zero. `report` is only named in the last line, never opened;
// when it is empty the option's own spelling stands in.
void Log::PrintSummary(std::FILE* out, const std::string& report) const {
  if (abbreviated_streets_ || abbreviated_names_) {
    std::string what;
    if (abbreviated_streets_) what = Counted(abbreviated_streets_, "street", "streets");
    if (abbreviated_streets_ && abbreviated_names_) what += " and ";
    if (abbreviated_names_) what += Counted(abbreviated_names_, "name", "names");
    std::fprintf(out, "abbreviated %s to fit\n", what.c_str());
  }
  if (initials_) {
    std::fprintf(out, "shortened %s to an initial\n", Counted(initials_, "first name", "first names").c_str());
  }
  if (cut_stations_) {
    std::fprintf(out, "%s with a cut name, street or city (%s, %s, %s)\n",
                 Counted(cut_stations_, "station", "stations").c_str(), Counted(cut_names_, "name", "names").c_str(),
                 Counted(cut_streets_, "street", "streets").c_str(), Counted(cut_cities_, "city", "cities").c_str());
  }
  // With abbreviations alone the report has no rows, so there is nothing to point to.
  if (!lossy_stations_) return;
  const std::string these =
      lossy_stations_ == 1 ? "this station" : "these " + std::to_string(lossy_stations_) + " stations";
  std::fprintf(out, "%s lists %s\n", report.empty() ? "--report FILE" : report.c_str(), these.c_str());
}

}  // namespace fit
