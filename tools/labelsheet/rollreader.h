// The label printer's byte stream read as a continuous roll of labels: each
// label is six printed lines of placed glyphs, each glyph with the width mode
// the printer was in when it struck it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roll {

inline constexpr int kLinesPerLabel = 6;
// Glyphs kept per line; more on one line (overprinting with CR) are dropped.
inline constexpr int kMaxGlyphs = 255;
// The head position is kept in 1/120 inch. A pica character is 12 of them,
// a condensed one 7 (17.1 characters per inch); double width doubles either.
inline constexpr int kPica = 12;
inline constexpr int kCondensed = 7;
// Nothing prints past the carriage's 8 inches.
inline constexpr int kCarriage = 960;

// Bits of Glyph::mode.
inline constexpr std::uint8_t kDoubleWide = 1;
inline constexpr std::uint8_t kCondensedMode = 2;

// Where a glyph stands, split so that the layout can narrow double-wide text:
// its left edge is `fixed + g * stretch` for a double-width factor g (2 on the
// printer), and it is `base` wide, times g when double wide.
struct Glyph {
  std::uint8_t code;  // code page 437
  std::uint8_t mode;
  std::uint16_t fixed;
  std::uint16_t stretch;
  std::uint8_t base;  // kPica or kCondensed
};

struct Line {
  Glyph glyphs[kMaxGlyphs];
  int count;
};

struct Label {
  Line lines[kLinesPerLabel];
};

// The printer: its place in the stream and the condensed mode, which lasts
// from label to label until it is switched off.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  bool condensed;
};

Reader Open(const void* data, std::size_t size);

// Reads the next label off the roll into `label`. False once the stream is
// used up and nothing of the label was fed or printed.
bool NextLabel(Reader& reader, Label& label);

// The number of lines a label fills: up to its last line with a glyph.
int UsedLines(const Label& label);

// What the whole run holds: labels up to the last one with a glyph (blank
// labels at the end of the roll take no cell), the widest line in head units
// with double width counted single, and the most lines a label fills.
struct Extent {
  int labels;
  int widest;
  int tallest;
};
Extent Measure(const void* data, std::size_t size);

}  // namespace roll
