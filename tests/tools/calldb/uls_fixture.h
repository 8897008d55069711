// What the tests of the licence import share: rows of the three tables in
// their real field counts, and the lines qlook prints for a call.
#pragma once

#include <map>
#include <string>

#include "tests/support/child.h"

namespace ulstest {

// A row of `count` '|'-separated fields, with the 1-based positions in `set`.
inline std::string Row(std::size_t count, const std::map<int, std::string>& set) {
  std::string row;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) row += '|';
    auto it = set.find(static_cast<int>(i));
    if (it != set.end()) row += it->second;
  }
  return row;
}

// An EN row of an individual, the licensee's own (entity type L); `set`
// fills or replaces fields (6 the entity type, 9 first, 11 last, 16 street,
// 17 city, 24 the applicant type).
inline std::string En(const std::string& id, const std::string& call, std::map<int, std::string> set = {},
                      std::size_t count = 30) {
  set.emplace(1, "EN");
  set.emplace(2, id);
  set.emplace(5, call);
  set.emplace(6, "L");
  set.emplace(24, "I");
  return Row(count, set) + "\n";
}

inline std::string Hd(const std::string& id, const std::string& call, const std::string& status,
                      const std::string& expiry = "06/30/2031", std::size_t count = 59) {
  return Row(count, {{1, "HD"}, {2, id}, {5, call}, {6, status}, {7, "HA"}, {8, "06/30/2021"}, {9, expiry}}) + "\n";
}

inline std::string Am(const std::string& id, const std::string& call, const std::string& cls, std::size_t count = 18) {
  return Row(count, {{1, "AM"}, {2, id}, {5, call}, {6, cls}}) + "\n";
}

// Lines 7 to 10 of qlook's answer in `disc`, each with its CR LF, or line 7
// alone.
inline std::string Answer(const std::string& qlook, const std::string& disc, const std::string& call) {
  std::string out = testsupport::RunChild({qlook, call}, disc).out;
  for (int i = 0; i < 6; ++i) {
    std::size_t end = out.find("\r\n");
    if (end == std::string::npos) return "";
    out.erase(0, end + 2);
  }
  return out;
}

}  // namespace ulstest
