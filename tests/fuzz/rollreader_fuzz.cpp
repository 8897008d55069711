// The roll reader on any bytes: every glyph kept stands on the carriage and
// is a printed character, a short stream keeps every printed character in
// order, the run's extent agrees with its labels, and every label set in a
// cell has finite places and a double-width factor from 1 to 2.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/labelsheet/labellayout.h"
#include "tools/labelsheet/rollreader.h"

namespace {

// The printed characters of the stream by the plain rules: printable bytes
// other than blanks, ESC taking the byte after it.
std::string Printed(const std::uint8_t* data, std::size_t size) {
  std::string printed;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0x1B) {
      ++i;
    } else if (b > 0x20 && b != 0x7F && b != 0xFF) {
      printed += static_cast<char>(b);
    }
  }
  return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const sheets::Sheet cell_sheet = [] {
    sheets::Sheet s{};
    s.cell_w = 126;
    s.cell_h = 36;
    return s;
  }();
  const roll::Extent extent = roll::Measure(data, size);
  const double text_size = layout::TextSize(extent, cell_sheet, layout::Font{0.6, 1.16, 0.93});
  FUZZ_CHECK(text_size >= layout::kMinSize && text_size <= layout::kMaxSize);

  roll::Reader reader = roll::Open(data, size);
  static roll::Label label;
  std::string kept;
  int labels = 0, last_printed = 0, widest = 0, tallest = 0;
  while (roll::NextLabel(reader, label)) {
    ++labels;
    FUZZ_CHECK(labels <= static_cast<int>(size), "more labels than bytes");
    const int used = roll::UsedLines(label);
    if (used > 0) last_printed = labels;
    if (used > tallest) tallest = used;
    for (int row = 0; row < roll::kLinesPerLabel; ++row) {
      const roll::Line& line = label.lines[row];
      FUZZ_CHECK(line.count >= 0 && line.count <= roll::kMaxGlyphs);
      for (int i = 0; i < line.count; ++i) {
        const roll::Glyph& g = line.glyphs[i];
        const bool wide = g.mode & roll::kDoubleWide;
        FUZZ_CHECK(g.base == roll::kPica || g.base == roll::kCondensed);
        FUZZ_CHECK(g.fixed + 2 * g.stretch + (wide ? 2 : 1) * g.base <= roll::kCarriage, "past the carriage");
        FUZZ_CHECK(g.code > 0x20 && g.code != 0x7F && g.code != 0xFF, "a blank or control kept");
        if (g.fixed + g.stretch + g.base > widest) widest = g.fixed + g.stretch + g.base;
        kept += static_cast<char>(g.code);
      }
    }
    const layout::Placed placed = layout::Place(label, sheets::Box{10, 20, 126, 36}, layout::MarginsOf(cell_sheet),
                                                text_size, layout::Font{0.6, 1.16, 0.93});
    for (int row = 0; row < placed.lines; ++row) {
      FUZZ_CHECK(std::isfinite(placed.baseline[row]));
      FUZZ_CHECK(placed.stretch[row] >= 1 && placed.stretch[row] <= 2);
    }
  }
  FUZZ_CHECK(extent.labels == last_printed, std::to_string(extent.labels) + " vs " + std::to_string(last_printed));
  FUZZ_CHECK(extent.widest == widest && extent.tallest == tallest);
  // 40 bytes can neither fill the carriage nor overprint a line full.
  if (size <= 40) {
    const std::string want = Printed(data, size);
    FUZZ_CHECK(kept == want, "kept " + fuzz::Escape(kept) + "\nwant " + fuzz::Escape(want));
  }
  return 0;
}
