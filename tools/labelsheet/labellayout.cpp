/*
 * Turns printer head positions into points on the page. TextSize picks one size, Place uses it to
 * work out a label's origin, scale, baselines and stretch factors, and GlyphX and GlyphScale apply
 * those to single glyphs. Place needs the margins MarginsOf gives for the same sheet, or the fit
 * TextSize found no longer holds.
 */
#include "tools/labelsheet/labellayout.h"

#include <algorithm>

namespace layout {

namespace {

bool Wide(const roll::Glyph& g) { return g.mode & roll::kDoubleWide; }

// The largest double-width factor, from 1 to 2, that keeps the line within
// `room` head units.
double Stretch(const roll::Line& line, double room) {
  double stretch = 2;
  for (int i = 0; i < line.count; ++i) {
    const roll::Glyph& g = line.glyphs[i];
    const double fixed_end = g.fixed + (Wide(g) ? 0 : g.base);
    const double stretch_end = g.stretch + (Wide(g) ? g.base : 0);
    // Solves fixed_end + factor * stretch_end <= room: ends of 20 and 50 in a room of 100 give
    // 1.6. A glyph with no stretched part sets no limit and would divide by zero.
    if (stretch_end > 0) stretch = std::min(stretch, (room - fixed_end) / stretch_end);
  }
  return std::max(stretch, 1.0);
}

}  // namespace

Margins MarginsOf(const sheets::Sheet& sheet) {
  return sheets::FillsPage(sheet) ? Margins{kRollMarginX, kRollMarginY} : Margins{kMarginX, kMarginY};
}

double TextSize(const roll::Extent& extent, const sheets::Sheet& sheet, const Font& font) {
  const Margins margins = MarginsOf(sheet);
  double size = kMaxSize;
  if (extent.widest > 0) {
    const double room = sheet.cell_w - 2 * margins.x;
    size = std::min(size, room * roll::kPica / (extent.widest * font.advance));
  }
  if (extent.tallest > 0) {
    const double room = sheet.cell_h - 2 * margins.y;
    size = std::min(size, room / (extent.tallest * font.line));
  }
  // The floor wins over the fit, so a very wide or tall run can overrun the margins.
  return std::max(size, kMinSize);
}

Placed Place(const roll::Label& label, const sheets::Box& cell, const Margins& margins, double size, const Font& font) {
  Placed placed;
  placed.lines = roll::UsedLines(label);
  placed.left = cell.x + margins.x;
  placed.unit = font.advance * size / roll::kPica;
  const double pitch = font.line * size;
  const double top = cell.y + (cell.h - placed.lines * pitch) / 2;
  // In head units, as Stretch compares it with glyph positions.
  const double room = (cell.w - 2 * margins.x) / placed.unit;
  for (int row = 0; row < placed.lines; ++row) {
    placed.baseline[row] = top + row * pitch + font.baseline * size;
    placed.stretch[row] = Stretch(label.lines[row], room);
  }
  return placed;
}

double GlyphX(const Placed& placed, int line, const roll::Glyph& glyph) {
  return placed.left + placed.unit * (glyph.fixed + placed.stretch[line] * glyph.stretch);
}

double GlyphScale(const Placed& placed, int line, const roll::Glyph& glyph) {
  const double own = static_cast<double>(glyph.base) / roll::kPica;
  // The same factor as in GlyphX, so widths and positions grow together.
  return Wide(glyph) ? own * placed.stretch[line] : own;
}

}  // namespace layout
