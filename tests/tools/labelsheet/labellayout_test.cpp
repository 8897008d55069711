// The layout: one text size for the run, lines centred in the cell's height,
// double width kept where it fits and narrowed just enough where it does not.
#include "tools/labelsheet/labellayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/tools/labelsheet/sheetcheck.h"

namespace {

// Round figures standing for the font's.
constexpr layout::Font kFont{0.6, 1.2, 0.9};
constexpr layout::Margins kSheet{layout::kMarginX, layout::kMarginY};

roll::Label Read(const std::string& bytes) {
  roll::Reader reader = roll::Open(bytes.data(), bytes.size());
  roll::Label label;
  roll::NextLabel(reader, label);
  return label;
}

double Size(const std::string& bytes, const char* sheet) {
  return layout::TextSize(roll::Measure(bytes.data(), bytes.size()), BuiltinSheet(sheet), kFont);
}

TEST(LabelLayoutTest, OneTextSizeFitsTheWidestLineWithinItsBounds) {
  const std::string line31(31, 'M');
  EXPECT_DOUBLE_EQ(Size("SHORT\r\n", "5160"), 11);
  // The cell's 189 points less the margins hold 31 advances of 0.6 em.
  EXPECT_NEAR(Size("\x0E* N0CALL *\r\n" + line31 + "\r\n", "5160"), (189 - 2 * layout::kMarginX) / (31 * 0.6), 1e-9);
  // The heading counts single wide: it is narrowed rather than the text made smaller.
  EXPECT_NEAR(Size("\x0E" + line31 + "\r\n" + line31 + "\r\n", "5160"), (189 - 2 * layout::kMarginX) / (31 * 0.6),
              1e-9);
  EXPECT_DOUBLE_EQ(Size(std::string(80, 'M'), "5160"), layout::kMinSize);
  // Four lines in the half-inch cell of 5167 set the size by its height.
  EXPECT_NEAR(Size("A\r\nB\r\nC\r\nD\r\n", "5167"), (36 - 2 * layout::kMarginY) / (4 * 1.2), 1e-9);
  EXPECT_DOUBLE_EQ(Size("A\nB\nC\nD\nE\nF\n", "5167"), layout::kMinSize);
  EXPECT_DOUBLE_EQ(Size("", "5160"), layout::kMaxSize);
}

// A roll's label fills its page, whose ends and edges its printer leaves
// unprinted: the text keeps the roll's wider margins, on a label the user
// cuts to length too.
TEST(LabelLayoutTest, ARollKeepsItsTextWhereItsPrinterPrints) {
  constexpr double kMm = 72 / 25.4;
  const std::string six = "K0BBC 1/3\r\nB\r\nC\r\nD\r\nE\r\nPSE QSL TNX 73\r\n";
  struct Case {
    const char* sheet;
    double height;
  };
  for (const Case& c : {Case{"30252", 28 * kMm}, Case{"DK-1201", 29 * kMm}, Case{"DK-22205", 62 * kMm}}) {
    const sheets::Sheet& sheet = BuiltinSheet(c.sheet);
    const layout::Margins margins = layout::MarginsOf(sheet);
    EXPECT_DOUBLE_EQ(margins.x, layout::kRollMarginX) << c.sheet;
    EXPECT_DOUBLE_EQ(margins.y, layout::kRollMarginY) << c.sheet;
    const double size = Size(six, c.sheet);
    EXPECT_NEAR(size, std::min(layout::kMaxSize, (c.height - 2 * layout::kRollMarginY) / (6 * 1.2)), 1e-9) << c.sheet;
    const std::string line31(31, 'M');
    EXPECT_LE(Size(line31 + "\r\n", c.sheet) * 31 * 0.6, sheet.cell_w - 2 * layout::kRollMarginX + 1e-9) << c.sheet;
  }
  const layout::Margins sheet = layout::MarginsOf(BuiltinSheet("5160"));
  EXPECT_DOUBLE_EQ(sheet.x, layout::kMarginX);
  EXPECT_DOUBLE_EQ(sheet.y, layout::kMarginY);
}

TEST(LabelLayoutTest, LinesAreCentredInTheCellsHeightWithoutTheEmptyOnesAtTheEnd) {
  const sheets::Box cell{100, 200, 189, 72};
  const double size = 10;
  const layout::Placed placed = layout::Place(Read("A\r\n\r\nB\r\nC\r\n\r\n\r\n"), cell, kSheet, size, kFont);
  ASSERT_EQ(placed.lines, 4);  // the empty second line keeps its room; the last two take none
  const double top = 200 + (72 - 4 * 12.0) / 2;
  for (int row = 0; row < 4; ++row) EXPECT_NEAR(placed.baseline[row], top + row * 12 + 9, 1e-9) << row;
  EXPECT_DOUBLE_EQ(placed.left, 100 + layout::kMarginX);
  EXPECT_DOUBLE_EQ(placed.unit, 0.5);  // a pica step of 12 units is 6 points
}

TEST(LabelLayoutTest, TheHeadingKeepsDoubleWidthWhereItFitsAndIsNarrowedJustEnoughWhereNot) {
  const sheets::Box cell{0, 0, 189, 72};
  const double size = 10;  // 6 points a character: 29.5 characters in the 177 points
  struct Case {
    std::string heading;
    double stretch;
  };
  const Case cases[] = {
      {"\x0E* N0CALL *", 2},
      {std::string("\x0E").append(14, 'M'), 2},
      {std::string("\x0E").append(20, 'M'), 177.0 / 120},
      {std::string("\x0E").append(40, 'M'), 1},  // never narrower than single width
      {std::string("AB\x0E").append(20, 'M'), (177.0 - 12) / 120},
  };
  for (const Case& c : cases) {
    const roll::Label label = Read(c.heading + "\r\nNAME\r\n");
    const layout::Placed placed = layout::Place(label, cell, kSheet, size, kFont);
    EXPECT_NEAR(placed.stretch[0], c.stretch, 1e-9) << c.heading;
    EXPECT_DOUBLE_EQ(placed.stretch[1], 2) << "a line without double width is left alone";
    const roll::Line& line = label.lines[0];
    const roll::Glyph& last = line.glyphs[line.count - 1];
    const double end = layout::GlyphX(placed, 0, last) + 6 * layout::GlyphScale(placed, 0, last);
    if (c.stretch > 1) {
      EXPECT_LE(end, 189 - layout::kMarginX + 1e-9) << c.heading;
    }
    EXPECT_NEAR(layout::GlyphScale(placed, 0, last), c.stretch, 1e-9) << c.heading;
  }
}

TEST(LabelLayoutTest, CondensedGlyphsAreSevenTwelfthsWide) {
  const roll::Label label = Read(
      "A\x0F"
      "BC");
  const layout::Placed placed = layout::Place(label, sheets::Box{0, 0, 189, 72}, kSheet, 10, kFont);
  const roll::Line& line = label.lines[0];
  EXPECT_DOUBLE_EQ(layout::GlyphScale(placed, 0, line.glyphs[1]), 7.0 / 12);
  EXPECT_DOUBLE_EQ(layout::GlyphX(placed, 0, line.glyphs[2]) - layout::GlyphX(placed, 0, line.glyphs[1]), 3.5);
}

}  // namespace
