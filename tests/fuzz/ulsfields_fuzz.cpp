// The fields of a licence table's row on any text: a row read gives the
// fields it uses in their order, each the row's own text, one '|' between
// each and the next, so that nothing is lost or made up; a row read without
// folding gives its fields as they stand, and a folded one holds its stray
// '|' in the entity name, the first name or the street alone.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calldb/ulsfields.h"
#include "tools/calldb/ulsrows.h"

namespace {

// The fields at '|', as a plain reading gives them.
std::vector<std::string_view> Split(std::string_view row) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t bar = row.find('|');
    fields.push_back(row.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    row.remove_prefix(bar + 1);
  }
}

void Contiguous(std::string_view row, const std::string_view* f, std::size_t used) {
  FUZZ_CHECK(f[0].data() == row.data());
  for (std::size_t i = 0; i + 1 < used; ++i) {
    const char* end = f[i].data() + f[i].size();
    FUZZ_CHECK(end < row.data() + row.size() && *end == '|' && f[i + 1].data() == end + 1, std::to_string(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string row(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> plain = Split(row);
  std::string_view f[uls::kEnLayout.used];
  const uls::RowShape en = uls::ReadEnRow(row, f);
  if (en.whole) {
    FUZZ_CHECK(plain.size() >= uls::kEnLayout.used && en.count <= plain.size());
    Contiguous(row, f, uls::kEnLayout.used);
    if (!en.folded) {
      FUZZ_CHECK(en.count == plain.size());
      for (std::size_t i = 0; i < uls::kEnLayout.used; ++i) FUZZ_CHECK(f[i] == plain[i], std::to_string(i));
    } else {
      FUZZ_CHECK(en.count < plain.size() && plain.size() > uls::kEnLayout.fields);
      for (std::size_t i = 0; i < uls::kEnLayout.used; ++i) {
        const bool free = i == uls::en::kEntityName || i == uls::en::kFirst || i == uls::en::kStreet;
        FUZZ_CHECK(free || f[i].find('|') == std::string_view::npos, std::to_string(i));
      }
    }
  } else {
    FUZZ_CHECK(en.count == plain.size());
  }
  std::string_view h[uls::kHdLayout.used];
  const uls::RowShape hd = uls::ReadRow(row, uls::kHdLayout, h);
  FUZZ_CHECK(hd.count == plain.size());
  FUZZ_CHECK(hd.whole == (plain.size() >= uls::kHdLayout.used && plain.size() <= 128));
  if (hd.whole) {
    for (std::size_t i = 0; i < uls::kHdLayout.used; ++i) FUZZ_CHECK(h[i] == plain[i]);
  }
  return 0;
}
