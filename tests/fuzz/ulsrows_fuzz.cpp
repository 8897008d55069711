// The licence tables' row reader on any bytes, handed over in chunks of any
// size: its rows and their joins must be the ones a plain reading of the
// rules gives (lines end at LF, or at a run of CRs with one LF after it or
// none; a line that does not begin with "EN|" continues the row before it,
// joined with one blank; empty lines are no rows), every byte is taken, and
// a row split at '|' gives its fields back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calldb/ulsrows.h"

namespace {

struct Row {
  std::string text;
  bool joined;
  bool operator==(const Row&) const = default;
};

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  bool open = false;  // a line has begun and not ended
  while (i < s.size()) {
    const char c = s[i++];
    if (c == '\n' || c == '\r') {
      if (c == '\r') {
        while (i < s.size() && s[i] == '\r') ++i;
        if (i < s.size() && s[i] == '\n') ++i;
      }
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    line += c;
    open = true;
  }
  if (open) lines.push_back(line);
  return lines;
}

std::vector<Row> Reference(const std::string& s) {
  std::vector<Row> rows;
  bool have = false;
  for (const std::string& line : Lines(s)) {
    if (line.empty()) continue;
    if (!have || line.compare(0, 3, "EN|") == 0) {
      rows.push_back({line, false});
      have = true;
      continue;
    }
    rows.back().text += ' ' + line;
    rows.back().joined = true;
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the stream is cut into reads.
  const std::size_t chunk = 1 + data[0] % 16;
  const std::string s(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t at = 0, reads = 0;
  uls::RowReader reader(
      [&](char* buf, std::size_t room) -> std::ptrdiff_t {
        const std::size_t n = std::min({room, chunk + reads++ % 3, s.size() - at});
        std::memcpy(buf, s.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      "EN");
  std::vector<Row> rows;
  std::string_view text;
  uls::RowReader::Result r;
  while ((r = reader.Next(text)) == uls::RowReader::kRow) rows.push_back({std::string(text), reader.joined()});
  FUZZ_CHECK(r == uls::RowReader::kEnd, "result " + std::to_string(r));
  FUZZ_CHECK(reader.consumed() == s.size(), std::to_string(reader.consumed()) + " of " + std::to_string(s.size()));
  const std::vector<Row> want = Reference(s);
  for (std::size_t n = 0; n < rows.size() || n < want.size(); ++n) {
    FUZZ_CHECK(n < rows.size() && n < want.size() && rows[n] == want[n],
               "row " + std::to_string(n) + ": got " + (n < rows.size() ? fuzz::Escape(rows[n].text) : "nothing") +
                   "\nwant " + (n < want.size() ? fuzz::Escape(want[n].text) : "nothing"));
  }
  for (const Row& row : rows) {
    std::string_view fields[8];
    const std::size_t count = uls::SplitFields(row.text, fields, 8);
    std::size_t bars = 0;
    for (char c : row.text) bars += c == '|';
    FUZZ_CHECK(count == bars + 1);
    if (count > 8) continue;
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) joined += (i ? "|" : "") + std::string(fields[i]);
    FUZZ_CHECK(joined == row.text, fuzz::Escape(joined));
  }
  return 0;
}
