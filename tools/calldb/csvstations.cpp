#include "tools/calldb/csvstations.h"

#include <cstddef>
#include <unordered_map>

#include "tools/calldb/asciifold.h"
#include "tools/wholefile.h"

namespace {

constexpr const char* kHeader = "call,first,middle,last,suffix,street,city,state,zip,class,pair,code";
constexpr std::size_t kColumns = 12;

// Splits CSV text into rows of fields, each with the line it starts on.
class CsvParser {
 public:
  // Keeps a reference, so the text must outlive the parser.
  explicit CsvParser(const std::string& text) : text_(text) {}

  // Reads the next row; false at the end of the text. Sets `error` for a
  // quote left open or stray characters after a closing quote.
  bool Next(std::vector<std::string>& fields, std::size_t& line, std::string& error) {
    fields.clear();
    if (at_ >= text_.size()) return false;
    line = line_;
    std::string field;
    for (;;) {
      // A quote opens a quoted field only as the field's first character; further on, as in 5"6,
      // it is plain text.
      if (at_ < text_.size() && text_[at_] == '"') {
        if (!Quoted(field, error)) return false;
      } else {
        while (at_ < text_.size() && text_[at_] != ',' && !AtLineEnd()) field += text_[at_++];
      }
      fields.push_back(field);
      field.clear();
      // A comma promises another field even at the end of the text: "a," gives "a" and an empty
      // field.
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && !AtLineEnd()) {
        error = "characters after a closing quote";
        return false;
      }
      SkipLineEnd();
      return true;
    }
  }

 private:
  bool AtLineEnd() const {
    return text_[at_] == '\n' || (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n');
  }
  void SkipLineEnd() {
    if (at_ >= text_.size()) return;
    // A CR reached here has its LF behind it, since AtLineEnd takes a lone CR for field text.
    at_ += text_[at_] == '\r' ? 2 : 1;
    ++line_;
  }
  bool Quoted(std::string& field, std::string& error) {
    ++at_;
    for (;;) {
      if (at_ >= text_.size()) {
        error = "a quoted field is not closed";
        return false;
      }
      char c = text_[at_++];
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          field += '"';
          ++at_;
          continue;
        }
        return true;
      }
      // Line breaks inside quotes count too, so later rows keep the file's line numbers.
      if (c == '\n') ++line_;
      field += c;
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

// Every field but the call in plain ASCII, as the records hold it; a call
// outside ASCII is no call and is refused as it stands.
Station StationOf(const std::vector<std::string>& f) {
  // The indexes up to 11 are not checked, so the row must have been found to have kColumns fields
  // first.
  auto a = [&](std::size_t i) { return FoldToAscii(f[i]); };
  return Station{f[0], a(1), a(2), a(3), a(4), a(5), a(6), a(7), a(8), a(9), a(10), a(11)};
}

bool IsEmptyRow(const std::vector<std::string>& fields) { return fields.size() == 1 && fields[0].empty(); }

std::string JoinedHeader(const std::vector<std::string>& fields) {
  std::string joined;
  for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "," : "") + fields[i];
  return joined;
}

}  // namespace

std::string ReadCsvStations(const std::string& path, std::vector<Station>& stations, fit::Log& log) {
  // A pipe too: the list may come from another program.
  std::string text;
  const wholefile::Result read = wholefile::Read(path.c_str(), wholefile::Takes::kAnyReadable, text);
  if (!read) return path + ": " + wholefile::Why(read, "mkcalldb");

  CsvParser parser(text);
  std::vector<std::string> fields;
  std::size_t line = 1;
  std::string error;
  auto at = [&](std::size_t n) { return path + ":" + std::to_string(n) + ": "; };
  if (!parser.Next(fields, line, error) || JoinedHeader(fields) != kHeader) {
    return at(line) + (error.empty() ? std::string("the first row must be ") + kHeader : error);
  }
  std::unordered_map<std::string, std::size_t> first_line_of_key;
  while (parser.Next(fields, line, error)) {
    if (IsEmptyRow(fields)) continue;
    if (fields.size() != kColumns) {
      return at(line) + std::to_string(fields.size()) + " fields instead of " + std::to_string(kColumns);
    }
    Station station = StationOf(fields);
    std::vector<fit::Change> changes;
    fit::FitStation(station, false, changes);
    std::string problem = StationProblem(station);
    if (!problem.empty()) return at(line) + problem;
    // The label would cut it where no word may be lost.
    if (station.street.size() > fit::kLabelWidth) {
      return at(line) + "street \"" + station.street + "\" is longer than the label's " +
             std::to_string(fit::kLabelWidth) + " columns";
    }
    CallKey6 key;
    KeyOfCall(station.call, key);
    auto [earlier, added] = first_line_of_key.try_emplace(std::string(key.begin(), key.end()), line);
    if (!added) {
      return at(line) + "call " + station.call + " has the key of line " + std::to_string(earlier->second);
    }
    log.Add(station, changes);
    stations.push_back(station);
  }
  if (!error.empty()) return at(line) + error;
  return {};
}
