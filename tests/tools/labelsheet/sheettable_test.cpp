// The sheet table: the published sheets as built in, the text form a user
// adds sheets in, and what it refuses.
#include "tools/labelsheet/sheettable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Sheets hold their lengths in points, 72 to the inch and 25.4 mm to the inch, so a 210 mm page is
// 595.28 points wide.
constexpr double kIn = 72, kMm = 72 / 25.4;

// Parse adds to what the table already holds, so the table starts value-initialised. The check is
// an EXPECT because an ASSERT can only stand in a function that returns void; after a failed parse
// the line and reason are reported and the table is returned all the same.
sheets::Table Builtin() {
  sheets::Table table{};
  int line = 0;
  char reason[160] = "";
  EXPECT_TRUE(
      sheets::Parse(table, sheets::kBuiltinTable, std::strlen(sheets::kBuiltinTable), line, reason, sizeof reason))
      << line << ": " << reason;
  return table;
}

TEST(SheetTableTest, BuiltInSheetsHaveTheirPublishedDimensions) {
  // The expected figures in points. A pitch runs from the start of one label to the start of the
  // next, gap included; left and top say where the first label starts.
  struct Want {
    const char* name;
    double page_w, page_h, w, h;
    int columns, rows;
    double pitch_x, pitch_y, left, top;
  };
  const Want wants[] = {
      {"5160", 8.5 * kIn, 11 * kIn, 2.625 * kIn, 1 * kIn, 3, 10, 2.75 * kIn, 1 * kIn, 3.0 / 16 * kIn, 0.5 * kIn},
      {"8160", 8.5 * kIn, 11 * kIn, 2.625 * kIn, 1 * kIn, 3, 10, 2.75 * kIn, 1 * kIn, 3.0 / 16 * kIn, 0.5 * kIn},
      {"5161", 8.5 * kIn, 11 * kIn, 4 * kIn, 1 * kIn, 2, 10, 4.1875 * kIn, 1 * kIn, 5.0 / 32 * kIn, 0.5 * kIn},
      {"5163", 8.5 * kIn, 11 * kIn, 4 * kIn, 2 * kIn, 2, 5, 4.1875 * kIn, 2 * kIn, 5.0 / 32 * kIn, 0.5 * kIn},
      {"5167", 8.5 * kIn, 11 * kIn, 1.75 * kIn, 0.5 * kIn, 4, 20, 2.0625 * kIn, 0.5 * kIn, 9.0 / 32 * kIn, 0.5 * kIn},
      {"L7160", 210 * kMm, 297 * kMm, 63.5 * kMm, 38.1 * kMm, 3, 7, 66.04 * kMm, 38.1 * kMm, 7.21 * kMm, 15.15 * kMm},
      {"L7163", 210 * kMm, 297 * kMm, 99.1 * kMm, 38.1 * kMm, 2, 7, 101.6 * kMm, 38.1 * kMm, 4.65 * kMm, 15.15 * kMm},
      // Rolls: one label a page, the page turned so that the text runs along the label.
      {"30252", 89 * kMm, 28 * kMm, 89 * kMm, 28 * kMm, 1, 1, 89 * kMm, 28 * kMm, 0, 0},
      {"DK-1201", 90 * kMm, 29 * kMm, 90 * kMm, 29 * kMm, 1, 1, 90 * kMm, 29 * kMm, 0, 0},
      // A continuous roll, as long as the user cuts it: 100 mm unless told.
      {"DK-22205", 100 * kMm, 62 * kMm, 100 * kMm, 62 * kMm, 1, 1, 100 * kMm, 62 * kMm, 0, 0},
  };
  const sheets::Table table = Builtin();
  // The loop below looks up only the names listed here, so this count is what notices a built-in
  // sheet that the list lacks.
  EXPECT_EQ(table.count, static_cast<int>(std::size(wants)));
  for (const Want& w : wants) {
    const sheets::Sheet* s = sheets::Find(table, w.name);
    // Ends the test on a missing sheet, before the pointer is used below.
    ASSERT_NE(s, nullptr) << w.name;
    EXPECT_NEAR(s->page_w, w.page_w, 1e-6) << w.name;
    EXPECT_NEAR(s->page_h, w.page_h, 1e-6) << w.name;
    EXPECT_NEAR(s->cell_w, w.w, 1e-6) << w.name;
    EXPECT_NEAR(s->cell_h, w.h, 1e-6) << w.name;
    EXPECT_EQ(s->columns, w.columns) << w.name;
    EXPECT_EQ(s->rows, w.rows) << w.name;
    EXPECT_NEAR(s->pitch_x, w.pitch_x, 1e-6) << w.name;
    EXPECT_NEAR(s->pitch_y, w.pitch_y, 1e-6) << w.name;
    EXPECT_NEAR(s->left, w.left, 1e-6) << w.name;
    EXPECT_NEAR(s->top, w.top, 1e-6) << w.name;
    EXPECT_EQ(s->continuous, std::string(w.name) == "DK-22205") << w.name;
    // Among the built-in sheets, a single label is also one that covers its page. One label alone
    // is not enough: the tape in the next test has a margin.
    EXPECT_TRUE(sheets::FillsPage(*s) == (w.columns * w.rows == 1)) << w.name;
  }
}

// A continuous roll's length is the user's: page, label and pitch follow it,
// and the label's own figure for listing stays in its unit.
TEST(SheetTableTest, AContinuousRollIsCutToTheLengthGiven) {
  sheets::Table table = Builtin();
  // The asterisk stands for the width left open. This roll is measured in inches and has a top
  // margin, so the loop covers both units and a label that does not fill its page.
  const std::string mine = "tape *x2.5in *x2.25in 1x1 *x2.25in 0in 0.1in\n";
  int line = 0;
  char reason[160] = "";
  ASSERT_TRUE(sheets::Parse(table, mine.data(), mine.size(), line, reason, sizeof reason)) << reason;
  for (const char* name : {"DK-22205", "tape"}) {
    // A copy, so that setting the length leaves the table's own entry as it was parsed.
    sheets::Sheet s = *sheets::Find(table, name);
    ASSERT_TRUE(s.continuous) << name;
    double length = 0;
    // The second argument is the number of characters, and the result is in points: 150 mm gives
    // 425.2.
    ASSERT_TRUE(sheets::ParseLength("150mm", 5, length));
    sheets::SetLength(s, length);
    EXPECT_NEAR(s.page_w, 150 * kMm, 1e-9) << name;
    EXPECT_NEAR(s.cell_w, 150 * kMm, 1e-9) << name;
    EXPECT_NEAR(s.pitch_x, 150 * kMm, 1e-9) << name;
    // label_w is in the sheet's own unit, unlike cell_w, so it is converted before comparing. For
    // the tape it should be about 5.906 inches.
    EXPECT_NEAR(s.label_w * (s.unit[0] == 'm' ? kMm : kIn), 150 * kMm, 1e-9) << name;
  }
  EXPECT_FALSE(sheets::FillsPage(*sheets::Find(table, "tape"))) << "its label lies 0.1in down its page";
  double length = 0;
  // No unit, no number, a negative length and a second decimal point are refused for their form.
  // 80in is well formed, so it shows that a length also has an upper bound.
  for (const char* bad : {"150", "mm", "-3mm", "1.2.3in", "80in"})
    EXPECT_FALSE(sheets::ParseLength(bad, std::strlen(bad), length)) << bad;
}

// Margins, pitches and sizes add up to the page: what is left on the right and
// at the bottom is the left and top margin again, within a hundredth of a mm.
TEST(SheetTableTest, EverySheetAddsUpToItsPage) {
  const sheets::Table table = Builtin();
  for (int i = 0; i < table.count; ++i) {
    const sheets::Sheet& s = table.sheets[i];
    // For 5160 this is 612 - 13.5 - 2 * 198 - 189 = 13.5, the left margin again.
    const double right = s.page_w - s.left - (s.columns - 1) * s.pitch_x - s.cell_w;
    const double bottom = s.page_h - s.top - (s.rows - 1) * s.pitch_y - s.cell_h;
    EXPECT_NEAR(right, s.left, 0.01 * kMm) << s.name;
    EXPECT_NEAR(bottom, s.top, 0.01 * kMm) << s.name;
    // A pitch smaller than the label would make neighbouring labels overlap.
    EXPECT_GE(s.pitch_x, s.cell_w) << s.name;
    EXPECT_GE(s.pitch_y, s.cell_h) << s.name;
    // Cells are numbered from 0, so the last of 5160's 30 is 29. This holds Cell to the same
    // pitches and margins as the sums above.
    const sheets::Box last = sheets::Cell(s, s.columns * s.rows - 1);
    EXPECT_NEAR(last.x + last.w + right, s.page_w, 1e-6) << s.name;
    EXPECT_NEAR(last.y + last.h + bottom, s.page_h, 1e-6) << s.name;
  }
}

TEST(SheetTableTest, CellsGoRowByRow) {
  const sheets::Table table = Builtin();
  const sheets::Sheet& s = *sheets::Find(table, "5160");
  // With three columns, 4 is 1 * 3 + 1: one pitch across and one pitch down from the first label.
  const sheets::Box fifth = sheets::Cell(s, 4);  // row 2, column 2
  EXPECT_DOUBLE_EQ(fifth.x, 13.5 + 198);
  EXPECT_DOUBLE_EQ(fifth.y, 36 + 72);
  EXPECT_DOUBLE_EQ(fifth.w, 189);
  EXPECT_DOUBLE_EQ(fifth.h, 72);
}

TEST(SheetTableTest, ALaterTableAddsSheetsAndReplacesOnesOfTheSameName) {
  sheets::Table table = Builtin();
  const int before = table.count;
  // Besides the sheets, the text covers a comment line, a comment after a sheet, a CRLF line end,
  // an empty line and a page name in capitals.
  const std::string mine =
      "# my printer puts 5160 a little lower\n"
      "5160  letter 2.625x1in 3x10 2.75x1in 3/16in 0.55in   # moved\r\n"
      "\n"
      "wide  LETTER 100x50pt  2x3  110x60pt  1pt    2pt\n"
      "tag   60x30mm 60x30mm  1x1  60x30mm  0mm    0mm";  // no line end
  int line = 0;
  char reason[160] = "";
  ASSERT_TRUE(sheets::Parse(table, mine.data(), mine.size(), line, reason, sizeof reason)) << reason;
  // Three sheets were read, but 5160 took the place of the built-in one, so the count grows by
  // two.
  EXPECT_EQ(table.count, before + 2);
  EXPECT_NEAR(sheets::Find(table, "5160")->top, 0.55 * 72, 1e-9);
  // Names are found whatever their case, as l7160 below also shows.
  const sheets::Sheet* wide = sheets::Find(table, "WIDE");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->page_w, 612);
  EXPECT_EQ(wide->columns, 2);
  EXPECT_EQ(wide->rows, 3);
  EXPECT_STREQ(wide->unit, "pt");
  const sheets::Sheet* tag = sheets::Find(table, "tag");
  ASSERT_NE(tag, nullptr);
  EXPECT_NEAR(tag->page_w, 60 * kMm, 1e-9);
  // The label keeps the figure as written, 60 in its own unit, while the page width above is in
  // points.
  EXPECT_DOUBLE_EQ(tag->label_w, 60);
  // A name must match whole; an existing name with a letter added finds nothing.
  EXPECT_EQ(sheets::Find(table, "5160x"), nullptr);
  EXPECT_NE(sheets::Find(table, "l7160"), nullptr);
}

TEST(SheetTableTest, RefusesABadLineNamingIt) {
  const std::string good = "a letter 1x1in 1x1 1x1in 0in 0in\n";
  struct Case {
    std::string text;
    int line;
    const char* reason;
  };
  // The edge cases are just too large for a letter page of 8.5 by 11 inches: four columns need 3 *
  // 2.2 + 2 = 8.6 inches, and eleven rows need 0.5 + 10 + 1 = 11.5.
  const Case cases[] = {
      {good + "b letter 1x1in 1x1 1x1in 0in\n", 2, "a sheet is: name page label cells pitch left top"},
      {good + "b letter 1x1in 1x1 1x1in 0in 0in 0in\n", 2, "a sheet is:"},
      {"abcdefghijklmnopqrstuvwxyz letter 1x1in 1x1 1x1in 0in 0in\n", 1, "the name is longer"},
      {"b legal 1x1in 1x1 1x1in 0in 0in\n", 1, "the page is not"},
      {"b 0x10in 1x1in 1x1 1x1in 0in 0in\n", 1, "the page is not"},
      {"b 60x60in 1x1in 1x1 1x1in 0in 0in\n", 1, "the page is not"},
      {"b letter 1x1 1x1 1x1in 0in 0in\n", 1, "the label size"},
      {"b letter 1x1cm 1x1 1x1in 0in 0in\n", 1, "the label size"},
      {"b letter 1/0x1in 1x1 1x1in 0in 0in\n", 1, "the label size"},
      {"b letter -1x1in 1x1 1x1in 0in 0in\n", 1, "the label size"},
      {"b letter 1x1in 0x1 1x1in 0in 0in\n", 1, "the cells"},
      {"b letter 1x1in 21x20 1x1in 0in 0in\n", 1, "the cells"},
      {"b letter 1x1in 3 1x1in 0in 0in\n", 1, "the cells"},
      {"b letter 1x1in 1x1 1x1 0in 0in\n", 1, "the pitch"},
      {"b letter 1x1in 1x1 1x1in 1.2.3in 0in\n", 1, "the left margin"},
      {"b letter 1x1in 1x1 1x1in 0in in\n", 1, "the top margin"},
      {"b letter 2x1in 2x1 1.5x1in 0in 0in\n", 1, "the labels overlap"},
      {"b letter 2x1in 4x1 2.2x1in 0in 0in\n", 1, "past the right edge"},
      {"b letter 1x1in 1x11 1x1in 0in 0.5in\n", 1, "past the bottom edge"},
      {good + "b letter 1x1in 1x1 1x1in 0in 0in \x80\n", 2, "not plain ASCII"},
      {"b *x1in 1x1in 1x1 *x1in 0in 0in\n", 1, "a continuous roll has * as the width of its page, label and pitch"},
      {"b *x1in *x1in 1x1 1x1in 0in 0in\n", 1, "a continuous roll has * as the width"},
      {"b 1x1in *x1in 1x1 *x1in 0in 0in\n", 1, "a continuous roll has * as the width"},
      {"b *x1in *x1in 1x2 *x1in 0in 0in\n", 1, "one label a page"},
      {"b *x1in *x1in 1x1 *x1in 1mm 0in\n", 1, "one label a page"},
      {"b *x0in *x0in 1x1 *x0in 0in 0in\n", 1, "the page is not"},
      {"b **x1in *x1in 1x1 *x1in 0in 0in\n", 1, "the page is not"},
  };
  for (const Case& c : cases) {
    // A new table for each case, so that no sheet from an earlier one can affect the result.
    sheets::Table table{};
    int line = 0;
    char reason[160] = "";
    EXPECT_FALSE(sheets::Parse(table, c.text.data(), c.text.size(), line, reason, sizeof reason)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    // The expected text is only a part of the reason, enough to tell which rule refused the line.
    EXPECT_NE(std::strstr(reason, c.reason), nullptr) << c.text << " gave: " << reason;
  }
}

TEST(SheetTableTest, HoldsAtMostItsSheets) {
  std::string text;
  // The loop includes kMaxSheets itself, so the text has one sheet more than the table holds, each
  // with a name of its own so that none replaces another.
  for (int i = 0; i <= sheets::kMaxSheets; ++i)
    text.append("s").append(std::to_string(i)).append(" letter 1x1in 1x1 1x1in 0in 0in\n");
  sheets::Table table{};
  int line = 0;
  char reason[160] = "";
  EXPECT_FALSE(sheets::Parse(table, text.data(), text.size(), line, reason, sizeof reason));
  EXPECT_EQ(line, sheets::kMaxSheets + 1);
  // The sheets before the refused line stay in the table.
  EXPECT_EQ(table.count, sheets::kMaxSheets);
}

}  // namespace
