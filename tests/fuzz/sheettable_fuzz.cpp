// The sheet table parser on any text after the built-in table: whatever it
// keeps is a sheet whose cells lie on its page without overlapping, one per
// name (a continuous roll at every length it may be cut to), and a refused
// line is named within the text.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/labelsheet/sheettable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sheets::Table table;
  table.count = 0;
  int line = 0;
  char reason[160];
  FUZZ_CHECK(
      sheets::Parse(table, sheets::kBuiltinTable, std::strlen(sheets::kBuiltinTable), line, reason, sizeof reason));
  const char* text = reinterpret_cast<const char*>(data);
  line = 0;
  reason[0] = '\0';
  const bool ok = sheets::Parse(table, text, size, line, reason, sizeof reason);
  if (!ok) {
    FUZZ_CHECK(line >= 1 && static_cast<std::size_t>(line) <= size + 1, std::to_string(line));
    FUZZ_CHECK(reason[0] != '\0');
  }
  FUZZ_CHECK(table.count >= 1 && table.count <= sheets::kMaxSheets);
  for (int i = 0; i < table.count; ++i) {
    const sheets::Sheet& s = table.sheets[i];
    FUZZ_CHECK(std::strlen(s.name) > 0 && std::strlen(s.name) < sheets::kNameSize);
    FUZZ_CHECK(sheets::Find(table, s.name) == &s, std::string("two sheets named ") + s.name);
    FUZZ_CHECK(s.columns >= 1 && s.rows >= 1 && s.columns * s.rows <= sheets::kMaxCells);
    FUZZ_CHECK(s.cell_w > 0 && s.cell_h > 0 && s.pitch_x >= s.cell_w - 0.01 && s.pitch_y >= s.cell_h - 0.01);
    const sheets::Box last = sheets::Cell(s, s.columns * s.rows - 1);
    FUZZ_CHECK(std::isfinite(last.x) && std::isfinite(last.y));
    FUZZ_CHECK(s.left >= 0 && s.top >= 0 && last.x + last.w <= s.page_w + 0.01 && last.y + last.h <= s.page_h + 0.01,
               std::string("off the page: ") + s.name);
    if (!s.continuous) continue;
    // Cut to any length the user may give, its one label still fills the page's length.
    for (double length : {sheets::kMinLength, sheets::kMaxLength}) {
      sheets::Sheet cut = s;
      sheets::SetLength(cut, length);
      FUZZ_CHECK(cut.columns * cut.rows == 1 && cut.left == 0 && cut.page_w == length && cut.cell_w == length &&
                     cut.pitch_x == length && cut.top + cut.cell_h <= cut.page_h + 0.01,
                 std::string("a continuous roll cut wrong: ") + s.name);
    }
  }
  return 0;
}
