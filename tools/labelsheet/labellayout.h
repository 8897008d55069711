// Where a label's text goes in its cell: one text size for a run, from the
// font's fixed advance, and each line's place and width.
#pragma once

#include "tools/labelsheet/rollreader.h"
#include "tools/labelsheet/sheettable.h"

namespace layout {

inline constexpr double kMaxSize = 11;
inline constexpr double kMinSize = 6;
// The inner margin between a cell's edge and its text, in points.
inline constexpr double kMarginX = 6;
inline constexpr double kMarginY = 3;
// The same on a label that fills its page (a roll): the roll printers print
// nothing in the first 5.8 mm of a label or within 1.5 mm of its edges.
inline constexpr double kRollMarginX = 6 * 72 / 25.4;
inline constexpr double kRollMarginY = 1.6 * 72 / 25.4;

struct Margins {
  double x, y;
};
Margins MarginsOf(const sheets::Sheet& sheet);

// The font's figures for a text size of one point: the advance of every
// character, the line pitch, and the baseline below a line's top.
struct Font {
  double advance;
  double line;
  double baseline;
};

// As large as lets the widest line fit the cell's width and the tallest
// label its height, inside the margins; at most kMaxSize, at least kMinSize.
double TextSize(const roll::Extent& extent, const sheets::Sheet& sheet, const Font& font);

// A label set in a cell: its lines centred in the cell's height, each with
// the factor its double-wide glyphs get (2, or less where that does not fit).
struct Placed {
  int lines;
  double left;  // where the head's position 0 is
  double unit;  // points per head unit
  double baseline[roll::kLinesPerLabel];
  double stretch[roll::kLinesPerLabel];
};
Placed Place(const roll::Label& label, const sheets::Box& cell, const Margins& margins, double size, const Font& font);

// A glyph's left edge, and its width as a factor of the font's own.
double GlyphX(const Placed& placed, int line, const roll::Glyph& glyph);
double GlyphScale(const Placed& placed, int line, const roll::Glyph& glyph);

}  // namespace layout
