// lblsheet run as the real program: label files rendered and read back with
// poppler and by their pixels, the sheet tables, and the inputs it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/cupsserver.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/tools/labelsheet/sheetcheck.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildResult;
using testsupport::ReadFile;
using testsupport::RunChild;
using testsupport::WriteFile;
using TempDir = testsupport::ScratchDir;

// A PDF left by an earlier run, which a new one may replace.
const std::string kOldPdf = "%PDF-1.5\nan old sheet\n";

// Runs the built program as a child and hands back its exit status and both output streams. The
// child starts in the root folder unless a test names another, so file arguments must be absolute;
// a test of bare file names has to pass its own cwd.
ChildResult Lblsheet(const std::vector<std::string>& args, const std::string& cwd = "/") {
  std::vector<std::string> argv{LBLSHEET_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv, cwd);
}

// Joins the numbered blocks from `from` to `to`, both included, in one stream: Blocks(2, 40) gives
// 39 labels. When `to` is below `from` the stream is empty.
std::string Blocks(int from, int to, bool plain = false) {
  std::string bytes;
  for (int n = from; n <= to; ++n) bytes += NumberedBlock(n, plain);
  return bytes;
}

// Renders the bytes on a sheet and reads the PDF back.
std::vector<PdfPage> Render(const TempDir& dir, const std::string& bytes, std::vector<std::string> options = {}) {
  // The two file names are fixed, so a second Render in the same folder replaces the first one's
  // files. Pages from the earlier call stay usable, because they were read into memory before
  // returning.
  WriteFile(dir / "LABRIX.LBL", bytes);
  std::vector<std::string> args{dir / "LABRIX.LBL", dir / "out.pdf"};
  args.insert(args.end(), options.begin(), options.end());
  ChildResult r = Lblsheet(args);
  // EXPECT and not ASSERT, since gtest's ASSERT macros can only return from a void function. A
  // successful run must also be silent: one warning on standard error fails the test.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return ReadPdf(dir / "out.pdf");
}

// Takes the box by value and returns the shifted copy, so the caller's cell is unchanged. Positive
// dy is downwards, as in the sheet's own coordinates.
sheets::Box Moved(sheets::Box box, double dx, double dy) {
  box.x += dx;
  box.y += dy;
  return box;
}

// Label n's words lie in the cell, its lines top to bottom; the heading is
// wider a character than the address lines (or as wide, when plain).
void ExpectLabelInCell(const PdfPage& page, int n, const sheets::Box& cell, bool plain = false) {
  // The number is part of the four words looked up, so a label set in the wrong cell is found
  // there and fails, rather than being mistaken for its neighbour.
  const std::string s = std::to_string(n);
  const Word* call = page.Find("W" + s + "XYZ");
  const Word* name = page.Find("NAME" + s);
  const Word* street = page.Find("STREET" + s);
  const Word* city = page.Find("CITY" + s);
  // The checks below dereference these pointers, so a missing word has to stop here. ASSERT leaves
  // this helper only: the calling test goes on with its next label.
  ASSERT_TRUE(call && name && street && city) << "label " << n;
  for (const Word* w : {call, name, street, city}) EXPECT_TRUE(Inside(*w, cell)) << w->text;
  // y grows down the page, so a smaller y1 is a higher line. Comparing the same edge of the four
  // words gives the order of the lines whatever their width.
  EXPECT_LT(call->y1, name->y1) << n;
  EXPECT_LT(name->y1, street->y1) << n;
  EXPECT_LT(street->y1, city->y1) << n;
  if (plain) {
    EXPECT_NEAR(call->CharWidth(), name->CharWidth(), 0.01) << n;
  } else {
    // Exactly twice the width holds while the heading fits its cell at double width. A heading
    // long enough to be narrowed would fail here, so the blocks used with this helper need short
    // ones.
    EXPECT_NEAR(call->CharWidth(), 2 * name->CharWidth(), 0.01) << n;
  }
}

// Tries each word of the page against the cells until one holds it. This also catches words
// ExpectLabelInCell never looks up, such as a stray second copy of a line. dx and dy move the
// cells for a page printed with an offset.
void ExpectNothingOutsideCells(const PdfPage& page, const sheets::Sheet& sheet, double dx = 0, double dy = 0) {
  for (const Word& w : page.words) {
    bool inside = false;
    for (int i = 0; i < sheet.columns * sheet.rows && !inside; ++i) {
      inside = Inside(w, Moved(sheets::Cell(sheet, i), dx, dy));
    }
    EXPECT_TRUE(inside) << "'" << w.text << "' at " << w.x0 << "," << w.y0;
  }
}

// Twelve labels fill four rows of the three-column sheet, so both the step across and the step
// down are covered. Labels count from 1 and cells from 0, hence n - 1: label 4 belongs in cell 3,
// the first of the second row.
TEST(LblsheetTest, LaysEveryLabelInItsCellRowByRow) {
  TempDir dir;
  const std::vector<PdfPage> pages = Render(dir, Blocks(1, 12));
  ASSERT_EQ(pages.size(), 1u);
  const sheets::Sheet& sheet = BuiltinSheet("5160");
  EXPECT_NEAR(pages[0].width, 612, 0.01);
  EXPECT_NEAR(pages[0].height, 792, 0.01);
  for (int n = 1; n <= 12; ++n) ExpectLabelInCell(pages[0], n, sheets::Cell(sheet, n - 1));
  ExpectNothingOutsideCells(pages[0], sheet);
  // A short run keeps the largest size: 11 points, a DejaVu Sans Mono advance of 0.602 em.
  EXPECT_NEAR(pages[0].Find("NAME1")->CharWidth(), 11 * 0.602, 0.01);
}

// With no double width in the heading, the helper's last argument switches its check from twice
// the address lines' character width to the same width.
TEST(LblsheetTest, PlainHeadingIsSetLikeTheAddressLines) {
  TempDir dir;
  const std::vector<PdfPage> pages = Render(dir, Blocks(1, 3, true));
  ASSERT_EQ(pages.size(), 1u);
  for (int n = 1; n <= 3; ++n) ExpectLabelInCell(pages[0], n, sheets::Cell(BuiltinSheet("5160"), n - 1), true);
}

// --start counts cells from 1. Start 7 leaves indexes 0 to 5 empty and puts label 1 at index 6,
// the first cell of the third row, so label n is at n + 5.
TEST(LblsheetTest, StartLeavesTheCellsBeforeItEmpty) {
  TempDir dir;
  const std::vector<PdfPage> pages = Render(dir, Blocks(1, 3), {"--start", "7"});
  ASSERT_EQ(pages.size(), 1u);
  const sheets::Sheet& sheet = BuiltinSheet("5160");
  for (const Word& w : pages[0].words) {
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(Inside(w, sheets::Cell(sheet, i))) << w.text << " in cell " << i + 1;
  }
  for (int n = 1; n <= 3; ++n) ExpectLabelInCell(pages[0], n, sheets::Cell(sheet, n + 5));
}

// The sheet has 30 cells, so label 31 is the smallest run that needs a second page, where it goes
// back to cell 0.
TEST(LblsheetTest, AFullSheetStartsANewPage) {
  TempDir dir;
  const std::vector<PdfPage> pages = Render(dir, Blocks(1, 31));
  ASSERT_EQ(pages.size(), 2u);
  const sheets::Sheet& sheet = BuiltinSheet("5160");
  for (int n = 1; n <= 30; ++n) ExpectLabelInCell(pages[0], n, sheets::Cell(sheet, n - 1));
  ExpectLabelInCell(pages[1], 31, sheets::Cell(sheet, 0));
  EXPECT_EQ(pages[1].Find("NAME1"), nullptr);
  EXPECT_NEAR(pages[1].width, 612, 0.01);

  // Started at cell 30, the second label is the first of page 2.
  const std::vector<PdfPage> late = Render(dir, Blocks(1, 2), {"--start", "30"});
  // The start cell counts for the first page alone. Label 1 takes index 29, the last one, and
  // label 2 opens page 2 at index 0 instead of at cell 30 again.
  ASSERT_EQ(late.size(), 2u);
  ExpectLabelInCell(late[0], 1, sheets::Cell(sheet, 29));
  ExpectLabelInCell(late[1], 2, sheets::Cell(sheet, 0));
}

// A roll's sheet has a single cell, so three labels make three pages. The width above the height
// shows that the page lies along the label, with the text running its long way.
TEST(LblsheetTest, RollsPutOneLabelOnAPageTurnedAlongTheLabel) {
  for (const char* name : {"30252", "DK-1201"}) {
    TempDir dir;
    const std::vector<PdfPage> pages = Render(dir, Blocks(1, 3), {"--sheet", name});
    ASSERT_EQ(pages.size(), 3u) << name;
    const sheets::Sheet& sheet = BuiltinSheet(name);
    EXPECT_GT(sheet.page_w, sheet.page_h);
    for (int n = 1; n <= 3; ++n) {
      const PdfPage& page = pages[n - 1];
      EXPECT_NEAR(page.width, sheet.page_w, 0.01) << name;
      EXPECT_NEAR(page.height, sheet.page_h, 0.01) << name;
      ExpectLabelInCell(page, n, sheets::Cell(sheet, 0));
      EXPECT_EQ(page.words.size(), 3u + 3 + 4 + 3) << name;  // this label's words only
    }
  }
}

// One label more than the sheet has cells fills the first page to its last cell and proves the
// overflow: L7160, 3 by 7, gets 22 labels, and the 22nd must be in cell 0 of page 2.
TEST(LblsheetTest, OtherSheetsPlaceTheirCells) {
  for (const char* name : {"5161", "5163", "5167", "L7160", "L7163"}) {
    TempDir dir;
    const sheets::Sheet& sheet = BuiltinSheet(name);
    const int cells = sheet.columns * sheet.rows;
    const std::vector<PdfPage> pages = Render(dir, Blocks(1, cells + 1), {"--sheet", name});
    ASSERT_EQ(pages.size(), 2u) << name;
    for (int n = 1; n <= cells; ++n) ExpectLabelInCell(pages[0], n, sheets::Cell(sheet, n - 1));
    ExpectLabelInCell(pages[1], cells + 1, sheets::Cell(sheet, 0));
    ExpectNothingOutsideCells(pages[0], sheet);
  }
}

// The stray line pushes each block down by one within its label. The text must stay in its own
// cell, and the line pushed off the end must not cost a page.
TEST(LblsheetTest, AnExtraLineFeedShiftsWhatFollowsByALine) {
  TempDir dir;
  const sheets::Sheet& sheet = BuiltinSheet("5160");
  const std::vector<PdfPage> plain = Render(dir, Blocks(1, 30));
  const std::vector<PdfPage> shifted = Render(dir, "\r\n" + Blocks(1, 30));
  // The last block's last empty line goes to a 31st label, which is blank: no second page.
  ASSERT_EQ(shifted.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  for (int n = 1; n <= 30; ++n) {
    ExpectLabelInCell(shifted[0], n, sheets::Cell(sheet, n - 1));
    const std::string call = std::string("W").append(std::to_string(n)).append("XYZ");
    // One line more above the heading, the block centred again: half a line lower.
    const double pitch = shifted[0].Find("NAME1")->y1 - shifted[0].Find("W1XYZ")->y1;
    // Four lines become five. Centring lifts the top of the block by half a pitch, while the
    // heading moves from the first line to the second, a whole pitch down; the sum is half a pitch
    // down. The pitch is measured on the shifted page itself, so no font height is written here.
    EXPECT_NEAR(shifted[0].Find(call)->y1 - plain[0].Find(call)->y1, pitch / 2, 0.05) << n;
  }
}

// Words are paired by their index, which works because both files hold the same labels drawn in
// the same order. The text comparison guards that pairing, and the count is asserted first so that
// no index runs past the end.
TEST(LblsheetTest, OffsetMovesEverything) {
  TempDir dir;
  const std::vector<PdfPage> plain = Render(dir, Blocks(1, 4));
  const std::vector<PdfPage> moved = Render(dir, Blocks(1, 4), {"--offset", "-1.5,2"});
  ASSERT_EQ(moved.size(), 1u);
  ASSERT_EQ(moved[0].words.size(), plain[0].words.size());
  for (std::size_t i = 0; i < plain[0].words.size(); ++i) {
    EXPECT_EQ(moved[0].words[i].text, plain[0].words[i].text);
    EXPECT_NEAR(moved[0].words[i].x0 - plain[0].words[i].x0, -1.5, 0.01);
    // A positive second number moves the print down the page, and a negative first one moves it
    // left.
    EXPECT_NEAR(moved[0].words[i].y0 - plain[0].words[i].y0, 2, 0.01);
  }
}

// The long line stands in the second label, yet the first label's name must shrink as well: one
// size serves the run. The size comes to 177 / 18.662, about 9.48 points, so a character is some
// 5.71 points wide instead of the 6.62 of a short run.
TEST(LblsheetTest, ALongerLineSetsASmallerSizeForTheWholeRun) {
  TempDir dir;
  const std::string line31 = "1234567890 1234567890 123456789";
  const std::vector<PdfPage> pages = Render(dir, NumberedBlock(1) + Block("W2XYZ", "NAME2 Q", line31, "CITY2"));
  ASSERT_EQ(pages.size(), 1u);
  // 31 characters fill the 189-point cell less its 6-point margins.
  const double size = (189 - 12) / (31 * 0.602);
  EXPECT_NEAR(pages[0].Find("NAME1")->CharWidth(), size * 0.602, 0.02);
  EXPECT_NEAR(pages[0].Find("NAME2")->CharWidth(), size * 0.602, 0.02);
  ExpectNothingOutsideCells(pages[0], BuiltinSheet("5160"));
}

// Dark pixels along a row or a column of the picture.
std::vector<int> DarkAlongRow(const Picture& p, int y) {
  // Positions are collected in rising order, so a test can compare the list with the exact pixels
  // it expects. A line too many fails just as a missing or displaced one does.
  std::vector<int> dark;
  for (int x = 0; x < p.width; ++x) {
    if (p.At(x, y) < 160) dark.push_back(x);
  }
  return dark;
}
// The same scan down one column, giving the y positions from top to bottom.
std::vector<int> DarkAlongColumn(const Picture& p, int x) {
  std::vector<int> dark;
  for (int y = 0; y < p.height; ++y) {
    if (p.At(x, y) < 160) dark.push_back(y);
  }
  return dark;
}

TEST(LblsheetTest, PngPreviewShowsTheOutlineWhereTheSheetPutsIt) {
  // At 96 dpi a point is 4/3 pixel. 5160's cells start at 13.5 + 198 c points
  // across and 36 + 72 r down; the half-point edge lies inside the cell.
  struct Case {
    const char* offset;
    // The shift each offset must give: 3 points are 4 pixels and -1.5 points are -2. Offsets that
    // land on whole pixels keep the edges as sharp as without one, so the same darkness limit
    // serves both cases.
    int dx, dy;  // pixels
  };
  for (const Case& c : {Case{"0,0", 0, 0}, Case{"3,-1.5", 4, -2}}) {
    TempDir dir;
    // An empty label file is valid input. It draws no text, which leaves the outlines as the only
    // ink, and a page must still come out for them to be on.
    WriteFile(dir / "LABRIX.LBL", "");
    ChildResult r =
        Lblsheet({dir / "LABRIX.LBL", dir / "out.pdf", "--outline", "--png", dir / "out.png", "--offset", c.offset});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture picture = ReadPng(dir / "out.png");
    // Letter paper at 4/3 pixel a point: 612 points make 816 pixels and 792 make 1056.
    ASSERT_EQ(picture.width, 816);
    ASSERT_EQ(picture.height, 1056);
    std::vector<int> columns;
    for (int col = 0; col < 3; ++col) {
      // The left edge is 13.5 * 4/3 = 18 and the pitch 198 * 4/3 = 264. A cell is 189 points or
      // 252 pixels wide, so its last pixel column is 18 + 252 - 1 = 269.
      columns.push_back(18 + 264 * col + c.dx);
      columns.push_back(269 + 264 * col + c.dx);
    }
    // Row 96 is half way down the first row of cells, which covers pixels 48 to 143. Only the
    // upright edges cross it there, two for each of the three cells.
    EXPECT_EQ(DarkAlongRow(picture, 96 + c.dy), columns) << c.offset;
    // Cells touch from top to bottom, so each inner border is two dark pixels: the last row of the
    // cell above and the first of the one below, 143 and 144 for the first border. The outermost
    // edges are single, at 48 and at 48 + 960 - 1 = 1007.
    std::vector<int> rows{48 + c.dy};
    for (int row = 1; row < 10; ++row) {
      rows.push_back(48 + 96 * row - 1 + c.dy);
      rows.push_back(48 + 96 * row + c.dy);
    }
    rows.push_back(1007 + c.dy);
    // Column 144 is the middle of the first cell, which covers pixels 18 to 269, so only level
    // edges cross it.
    EXPECT_EQ(DarkAlongColumn(picture, 144 + c.dx), rows) << c.offset;
  }
}

TEST(LblsheetTest, PngPreviewIsTheFirstPageAndNothingIsDrawnOutsideACell) {
  TempDir dir;
  // A line far too wide even at 6 points, and a full second page.
  std::string bytes = Block("W1XYZ", std::string(90, 'M'), "STREET1", "CITY1") + Blocks(2, 40);
  // Forty labels in total: thirty on the first page and ten on the second. The 90 characters need
  // about 325 points even at 6 points, far more than the cell's 189, so the line has to be cut at
  // the cell's edge.
  WriteFile(dir / "LABRIX.LBL", bytes);
  ChildResult r = Lblsheet({dir / "LABRIX.LBL", dir / "out.pdf", "--png", dir / "out.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture picture = ReadPng(dir / "out.png");
  const sheets::Sheet& sheet = BuiltinSheet("5160");
  int inked = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // 255 is bare paper. Anything darker counts as ink, even the faint rim of a smoothed glyph,
      // which is why the cell test below allows one pixel more on each side.
      if (picture.At(x, y) == 255) continue;
      bool inside = false;
      for (int i = 0; i < 30 && !inside; ++i) {
        const sheets::Box b = sheets::Cell(sheet, i);
        inside =
            x >= b.x * 4 / 3 - 1 && x < (b.x + b.w) * 4 / 3 + 1 && y >= b.y * 4 / 3 - 1 && y < (b.y + b.h) * 4 / 3 + 1;
      }
      EXPECT_TRUE(inside) << x << "," << y;
      // Stops at the first stray pixel. A label drawn in the wrong place would otherwise report
      // thousands of failures.
      if (!inside) return;
      ++inked;
    }
  }
  // The long line reaches the very edge of its cell: the first cell's right
  // edge column holds ink at that line's height.
  const sheets::Box first = sheets::Cell(sheet, 0);
  bool at_edge = false;
  for (int y = static_cast<int>(first.y * 4 / 3); y < (first.y + first.h) * 4 / 3; ++y) {
    // The column is (13.5 + 189) * 4/3 - 1 = 269, the last one inside the cell. Ink there shows
    // that the line is cut at the edge itself and not dropped or ended early.
    at_edge = at_edge || picture.At(static_cast<int>((first.x + first.w) * 4 / 3) - 1, y) < 200;
  }
  EXPECT_TRUE(at_edge);
  // Without a least amount of ink, a blank picture would pass the check that nothing lies outside
  // the cells.
  EXPECT_GT(inked, 1000);
  // The PDF has both pages and the first cell is cut, not spilled.
  const std::vector<PdfPage> pages = ReadPdf(dir / "out.pdf");
  ASSERT_EQ(pages.size(), 2u);
  ExpectLabelInCell(pages[1], 31, sheets::Cell(sheet, 0), false);
}

// The three full rows cover the forms a size can take: inches, millimetres, and a roll with one
// label a page. The exact spaces are part of the check, as they keep the columns in line.
TEST(LblsheetTest, ListSheetsShowsTheNamesWithTheirSizes) {
  ChildResult r = Lblsheet({"--list-sheets"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"5160       2.625 x 1 in       3 x 10 on letter\n", "L7160      63.5 x 38.1 mm     3 x 7 on a4\n",
        "DK-1201    90 x 29 mm         one a page\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
  for (const char* name : {"5160", "8160", "5161", "5163", "5167", "L7160", "L7163", "30252", "DK-1201"}) {
    // A name must start its line and be followed by a space, so a longer name that contains it
    // does not count. The newline put before the output lets the first line match too.
    EXPECT_NE(("\n" + r.out).find(std::string("\n") + name + " "), std::string::npos) << name;
  }
}

// Sets an environment variable for the children of one test.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
  // name is kept as a bare pointer, so it must outlive the object; a string literal does.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  // Puts back the old value, or removes the variable when there was none. Two objects for the same
  // variable work in one test because they are destroyed in reverse order, each restoring what it
  // found.
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  // Tells a variable that was set but empty from one that was not set; old_ is empty in both
  // cases.
  bool had_ = false;
};

TEST(LblsheetTest, AUsersTableAddsAndReplacesSheets) {
  TempDir home;
  ScopedEnv env("HOME", home.path());
  // An empty XDG_CONFIG_HOME sends the program to .config under HOME. Otherwise a value from the
  // tester's own session would hide the table written below.
  ScopedEnv no_xdg("XDG_CONFIG_HOME", "");
  // Rendered before the user's table exists, so this is the built-in 5160 that the user's own is
  // measured against later.
  const std::vector<PdfPage> builtin = Render(home, Blocks(1, 1));
  fs::create_directories(home / ".config/labrix");
  WriteFile(home / ".config/labrix/sheets",
            "# mine\n"
            "big    letter 4x5in 2x2 4.25x5.5in 0in 0in\n"
            "5160   letter 2.625x1in 3x10 2.75x1in 3/16in 0.55in\n");
  ChildResult list = Lblsheet({"--list-sheets"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("big        4 x 5 in           2 x 2 on letter\n"), std::string::npos) << list.out;

  // The table says big and the option BIG: the case of a sheet's name does not matter. Five labels
  // on four cells also show that the cell count comes from the table.
  const std::vector<PdfPage> pages = Render(home, Blocks(1, 5), {"--sheet", "BIG"});
  ASSERT_EQ(pages.size(), 2u);
  sheets::Sheet big{};
  big.columns = 2;
  big.rows = 2;
  // The table's inches at 72 points each: 4 and 5 inches for the cell, 4.25 and 5.5 for the pitch.
  // Left and top are 0 in the table and stay 0 from the empty braces.
  big.cell_w = 288;
  big.cell_h = 360;
  big.pitch_x = 306;
  big.pitch_y = 396;
  for (int n = 1; n <= 4; ++n) ExpectLabelInCell(pages[0], n, sheets::Cell(big, n - 1));

  // The user's 5160 sits 0.05 inch lower.
  const std::vector<PdfPage> lower = Render(home, Blocks(1, 1));
  // 0.55 inch is 39.6 points against the built-in 36, a drop of 3.6. The user's row takes the
  // place of the built-in sheet under the same name, with no --sheet given.
  EXPECT_NEAR(lower[0].Find("W1XYZ")->y0 - builtin[0].Find("W1XYZ")->y0, 3.6, 0.01);

  // This row ends after the cell count. The run below asks for no sheet by name and still fails,
  // so a broken table is never passed over in silence; the message gives its path and line, and no
  // PDF is left.
  WriteFile(home / ".config/labrix/sheets", "big letter 4x5in 2x2\n");
  WriteFile(home / "LABRIX.LBL", Blocks(1, 1));
  ChildResult bad = Lblsheet({home / "LABRIX.LBL", home / "bad.pdf"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "lblsheet: " + home.path() +
                         "/.config/labrix/sheets:1: a sheet is: name page label cells pitch left top\n");
  EXPECT_FALSE(fs::exists(home / "bad.pdf"));

  // XDG_CONFIG_HOME, when set, holds the user's table instead.
  TempDir config;
  // The broken table is still in place under HOME, so a good list here also shows that the two
  // folders are not read together.
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
  fs::create_directories(config / "labrix");
  WriteFile(config / "labrix/sheets", "tiny letter 1x1in 1x1 1x1in 0in 0in\n");
  ChildResult xdg_list = Lblsheet({"--list-sheets"});
  EXPECT_EQ(xdg_list.status, 0) << xdg_list.err;
  EXPECT_NE(xdg_list.out.find("\ntiny "), std::string::npos);
}

// Builds a small installed tree with a copy of the program in usr/bin. The table is found from
// where the program itself is, in share next to bin, so the copy has to be run directly and not
// through Lblsheet.
TEST(LblsheetTest, TheInstalledTableIsFoundBesideTheProgram) {
  TempDir root;
  fs::create_directories(root / "usr/bin");
  fs::create_directories(root / "usr/share/labrix");
  fs::copy_file(LBLSHEET_PATH, root / "usr/bin/lblsheet");
  WriteFile(root / "usr/share/labrix/sheets", "site letter 8x10in 1x1 8x10in 0.25in 0.5in\n");
  TempDir home;
  // An empty home folder keeps the tester's own .config table out of the list.
  ScopedEnv env("HOME", home.path());
  ChildResult r = RunChild({root / "usr/bin/lblsheet", "--list-sheets"}, "/");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nsite       8 x 10 in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("5160 "), std::string::npos) << "the built-in sheets stay";
}

TEST(LblsheetTest, RefusesAnotherFontWritingNothing) {
  // A fontconfig that knows DejaVu Sans and nothing else.
  TempDir fonts;
  // The font folder is linked rather than copied, and the cache goes into the scratch folder as
  // well, so that this fontconfig neither uses nor alters the system's cache.
  fs::create_directories(fonts / "dir");
  fs::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "dir/DejaVuSans.ttf");
  WriteFile(fonts / "fonts.conf",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
            "<fontconfig><dir>" +
                fonts / "dir" + "</dir><cachedir>" + fonts / "cache" + "</cachedir></fontconfig>\n");
  ScopedEnv env("FONTCONFIG_FILE", fonts / "fonts.conf");
  WriteFile(fonts / "LABRIX.LBL", Blocks(1, 2));
  ChildResult r = Lblsheet({fonts / "LABRIX.LBL", fonts / "out.pdf", "--png", fonts / "out.png"});
  EXPECT_EQ(r.status, 1);
  // Fontconfig answers a request for a missing font with its nearest match. The program has to
  // notice the other name and refuse, since a proportional font would break widths worked out from
  // one fixed advance.
  EXPECT_EQ(r.err, "lblsheet: the font DejaVu Sans Mono is not installed (fontconfig offers DejaVu Sans instead)\n");
  EXPECT_FALSE(fs::exists(fonts / "out.pdf"));
  EXPECT_FALSE(fs::exists(fonts / "out.png"));
}

// Lists a folder by name, subfolders and dot files included, so a leftover temporary file shows
// up. Sorting is needed because the directory iterator gives no set order.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LblsheetTest, RefusesBadInputWritingNoFile) {
  struct Case {
    std::vector<std::string> args;  // LBL and OUT stand for the files of the scratch folder
    // 2 stands for a command line that cannot be used, 1 for a file that cannot be read or
    // written.
    int status;
    std::string message;  // the first line of standard error
  };
  const Case cases[] = {
      {{"LBL", "OUT", "--sheet", "9999"},
       2,
       "lblsheet: unknown sheet '9999' (lblsheet --list-sheets shows the sheets)"},
      {{"LBL", "OUT", "--start", "31"},
       2,
       "lblsheet: --start 31 is not a cell of the sheet: give a number from 1 to 30 on sheet 5160"},
      {{"LBL", "OUT", "--start", "0"},
       2,
       "lblsheet: --start 0 is not a cell of the sheet: give a number from 1 to 30 on sheet 5160"},
      {{"LBL", "OUT", "--sheet", "30252", "--start", "2"},
       2,
       "lblsheet: --start 2 is not a cell of the sheet: give a number from 1 to 1 on sheet 30252"},
      {{"LBL", "OUT", "--start", "x"}, 2, "lblsheet: --start x is not a cell"},
      {{"LBL", "OUT", "--offset", "3"},
       2,
       "lblsheet: --offset 3 is not DX,DY in points, each from -72 to 72 (such as -1.5,2)"},
      {{"LBL", "OUT", "--offset", "1,100"}, 2, "lblsheet: --offset 1,100 is not DX,DY"},
      {{"LBL", "OUT", "--offset", "1,2mm"}, 2, "lblsheet: --offset 1,2mm is not DX,DY"},
      {{"MISSING", "OUT"}, 1, "lblsheet: cannot read MISSING: No such file or directory"},
      {{"DIR", "OUT"}, 1, "lblsheet: cannot read DIR: Is a directory"},
      {{"LBL"}, 2, "lblsheet: give the label file and the PDF file to write"},
      {{"LBL", "OUT", "more"}, 2, "lblsheet: give the label file and the PDF file to write"},
      {{"LBL", "OUT", "--shet", "5160"}, 2, "lblsheet: unknown option --shet"},
      {{"LBL", "OUT", "--sheet"}, 2, "lblsheet: --sheet needs a value"},
      // The word at fault, wherever it stands and whatever stands before it.
      {{"LBL", "OUT", "-outline"}, 2, "lblsheet: unknown option -outline"},
      {{"LBL", "-o", "OUT"}, 2, "lblsheet: unknown option -o"},
      {{"--sheet", "5161", "-x", "LBL", "OUT"}, 2, "lblsheet: unknown option -x"},
      {{"LBL", "OUT", "--outline=yes"}, 2, "lblsheet: unknown option --outline=yes"},
      {{"LBL", "OUT", "--shet=5160"}, 2, "lblsheet: unknown option --shet=5160"},
      {{"LBL", "OUT", "--png"}, 2, "lblsheet: --png needs a value"},
      {{"LBL", "NODIR/out.pdf"}, 1, "lblsheet: cannot write NODIR/out.pdf: No such file or directory"},
      {{"LBL", "DIR"}, 1, "lblsheet: cannot write DIR: Is a directory"},
      {{"LBL", "LBL"}, 2, "lblsheet: the label file, the PDF and the PNG must be three different files"},
      {{"LBL", "OUT", "--png", "OUT"},
       2,
       "lblsheet: the label file, the PDF and the PNG must be three different files"},
      {{"LBL", "OUT", "--png", "NODIR/out.png"}, 1, "lblsheet: cannot write NODIR/out.png: No such file or directory"},
  };
  // A new folder for each case, so that nothing left by one can hide or cause a failure in the
  // next.
  for (const Case& c : cases) {
    TempDir dir;
    const std::string labels = Blocks(1, 2);
    WriteFile(dir / "LBL", labels);
    fs::create_directory(dir / "DIR");
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      const bool file = a == "LBL" || a == "OUT" || a == "MISSING" || a == "DIR" || a.rfind("NODIR", 0) == 0;
      args.push_back(file ? dir / a : a);
    }
    ChildResult r = Lblsheet(args);
    std::string message = c.message;
    for (const char* name : {"MISSING", "DIR", "NODIR"}) {
      // The expected text names files without their folder, so the path is inserted after the
      // space. That space also keeps DIR from matching inside NODIR.
      const std::size_t at = message.find(std::string(" ") + name);
      if (at != std::string::npos) message.insert(at + 1, dir.path() + "/");
    }
    EXPECT_EQ(r.status, c.status) << c.message;
    // Compares the first line of the error up to the length of the expected text, so a case may
    // give just the start of a long message.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')).substr(0, message.size()), message);
    // The folder must hold what it held before, with no output and no temporary file. The label
    // file is compared by content as well, which matters most where it is also named as the
    // output.
    EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"DIR", "LBL"})) << c.message;
    EXPECT_EQ(ReadFile(dir / "LBL"), labels);
  }
}

// --check answers whether a run would take the options, as the run would,
// and reads and writes nothing: the files may be left out, and files given
// are not looked at.
TEST(LblsheetTest, CheckTakesOrRefusesTheOptionsAsARunWouldTouchingNoFile) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;  // standard error's first line
  } cases[] = {
      {{"--check"}, 0, ""},
      {{"--check", "--sheet", "L7160", "--start", "21", "--offset", "-1.5,2", "--outline"}, 0, ""},
      {{"--check", "--", "MISSING", "NODIR/out.pdf"}, 0, ""},
      {{"--sheet", "9999", "--check"}, 2, "lblsheet: unknown sheet '9999' (lblsheet --list-sheets shows the sheets)"},
      {{"--check", "--start", "31"},
       2,
       "lblsheet: --start 31 is not a cell of the sheet: give a number from 1 to 30 on sheet 5160"},
      {{"--check", "--offset", "3"},
       2,
       "lblsheet: --offset 3 is not DX,DY in points, each from -72 to 72 (such as -1.5,2)"},
      {{"--check", "--shet", "5160"}, 2, "lblsheet: unknown option --shet"},
      {{"--check", "MISSING"}, 2, "lblsheet: give the label file and the PDF file to write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "MISSING" || a.rfind("NODIR", 0) == 0 ? dir / a : a);
    const ChildResult r = Lblsheet(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Files(dir.path()).empty());
  }
}

// Outputs are told apart before anything is drawn, existing or not, and a
// device or a FIFO is never replaced by a file.
TEST(LblsheetTest, OutputsThatAreOneFileOrNoRegularFileAreRefused) {
  TempDir dir;
  WriteFile(dir / "LBL", Blocks(1, 2));
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
  // The same file spelled in two ways, and not there yet. Comparing the names as text would miss
  // it, and so would comparing inodes of existing files.
  ChildResult both = Lblsheet({dir / "LBL", dir / "x.pdf", "--png", dir.path() + "/./x.pdf"});
  EXPECT_EQ(both.status, 2) << both.err;
  EXPECT_EQ(both.err.substr(0, both.err.find('\n')),
            "lblsheet: the label file, the PDF and the PNG must be three different files");
  for (const std::vector<std::string>& args : {std::vector<std::string>{dir / "LBL", dir / "FIFO"},
                                               {dir / "LBL", dir / "x.pdf", "--png", dir / "FIFO"},
                                               {dir / "LBL", "/dev/null"}}) {
    // Nothing reads the FIFO, so a plain open for writing would hang here instead of failing.
    const ChildResult r = Lblsheet(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(": not a regular file"), std::string::npos) << r.err;
  }
  // A finished file renamed over the FIFO would turn it into a regular one, so its kind is checked
  // after the runs.
  EXPECT_TRUE(fs::is_fifo(dir / "FIFO"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"FIFO", "LBL"}));
}

// An output that is there and is not of its own kind (the call list, a text,
// the other picture) is never replaced; an empty file, as mktemp leaves one,
// is. The label program's own files are found whatever their case, every
// other name as written.
TEST(LblsheetTest, AnOutputOfAnotherKindIsNeverReplaced) {
  TempDir dir;
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "an old picture";
  const std::map<std::string, std::string> files = {
      {"LABRIX.LBL", Blocks(1, 2)},
      {"TOLV.LBL", "1$W1XYZ$\r\n"},
      {"Notes.txt", "my notes\n"},
      {"old.pdf", kOldPdf},
      {"old.png", png},
      {"notes.txt", ""},
  };
  for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case refused[] = {
      {{"LABRIX.LBL", "TOLV.LBL"}, "TOLV.LBL exists and is not a PDF"},
      {{"labrix.lbl", "tolv.lbl"}, "TOLV.LBL exists and is not a PDF"},
      {{"LABRIX.LBL", "Notes.txt"}, "Notes.txt exists and is not a PDF"},
      {{"LABRIX.LBL", "old.png"}, "old.png exists and is not a PDF"},
      {{"LABRIX.LBL", "new.pdf", "--png", "old.pdf"}, "old.pdf exists and is not a PNG"},
      {{"LABRIX.LBL", "new.pdf", "--png", "Tolv.Lbl"}, "TOLV.LBL exists and is not a PNG"},
  };
  for (const Case& c : refused) {
    const ChildResult r = Lblsheet(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "lblsheet: " + c.message + "; it is not replaced: name a new file\n");
    for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(dir / name), bytes) << c.message << ": " << name;
    EXPECT_EQ(Files(dir.path()).size(), files.size()) << c.message;
  }
  // notes.txt (empty) is not Notes.txt; a PDF and a PNG are replaced by their own kind.
  const ChildResult r = Lblsheet({"labrix.lbl", "notes.txt", "--png", "old.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "notes.txt").substr(0, 5), "%PDF-");
  EXPECT_EQ(ReadFile(dir / "Notes.txt"), "my notes\n");
  EXPECT_NE(ReadFile(dir / "old.png"), png);
  ASSERT_EQ(Lblsheet({"LABRIX.LBL", "old.pdf"}, dir.path()).status, 0);
  EXPECT_NE(ReadFile(dir / "old.pdf"), kOldPdf);
}

// Sparse files stand in for long label streams: no disc is spent on them.
std::string SparseFile(const TempDir& dir, const std::string& name, off_t size) {
  const std::string path = dir / name;
  EXPECT_TRUE(WriteFile(path, ""));
  // Growing the file with truncate leaves a hole that reads as zero bytes, so the size is real to
  // the program though almost nothing is stored.
  EXPECT_EQ(truncate(path.c_str(), size), 0);
  return path;
}

// A label stream is read within 1 GiB; a longer one is refused unread.
TEST(LblsheetTest, AStreamPastTheBoundIsRefusedWritingNothing) {
  TempDir dir;
  WriteFile(dir / "out.pdf", kOldPdf);
  const std::string huge = SparseFile(dir, "huge.lbl", (off_t{1} << 30) + 1);
  const ChildResult r = Lblsheet({huge, dir / "out.pdf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lblsheet: cannot read " + huge + ": larger than 1 GiB, the most lblsheet reads\n");
  EXPECT_EQ(ReadFile(dir / "out.pdf"), kOldPdf);
}

// A stream within the bound but past the memory there is ends the run with a
// message, not an abort, and writes nothing.
TEST(LblsheetTest, RunningOutOfMemoryEndsWithAMessageWritingNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers reserve more address space than any useful limit";
#endif
  TempDir dir;
  WriteFile(dir / "out.pdf", kOldPdf);
  const std::string big = SparseFile(dir, "big.lbl", off_t{800} << 20);
  const ChildResult r = RunChild({"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", LBLSHEET_PATH, big,
                                  dir / "out.pdf", "--png", dir / "out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lblsheet: out of memory; nothing was written\n");
  EXPECT_EQ(ReadFile(dir / "out.pdf"), kOldPdf);
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"big.lbl", "out.pdf"}));
}

TEST(LblsheetTest, OutputIsReplacedWholeOnSuccessAndKeptOnFailure) {
  TempDir dir;
  WriteFile(dir / "out.pdf", kOldPdf);
  WriteFile(dir / "LABRIX.LBL", Blocks(1, 2));
  ChildResult bad = Lblsheet({dir / "LABRIX.LBL", dir / "out.pdf", "--sheet", "none"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(ReadFile(dir / "out.pdf"), kOldPdf);
  ChildResult good = Lblsheet({dir / "LABRIX.LBL", dir / "out.pdf"});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(ReadFile(dir / "out.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"LABRIX.LBL", "out.pdf"}));
  struct stat st;
  ASSERT_EQ(stat((dir / "out.pdf").c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0666 & ~[] {
        mode_t m = umask(0);
        umask(m);
        return m;
      }());
}

TEST(LblsheetTest, AFileNameAfterDoubleDashIsAFile) {
  TempDir dir;
  WriteFile(dir / "LABRIX.LBL", Blocks(1, 1));
  // Both names are relative, so the child runs in the scratch folder. After the double dash,
  // -out.pdf is taken as a file name although it starts like an option.
  ChildResult r = Lblsheet({"--sheet", "5161", "--", "LABRIX.LBL", "-out.pdf"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<PdfPage> pages = ReadPdf(dir / "-out.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ExpectLabelInCell(pages[0], 1, sheets::Cell(BuiltinSheet("5161"), 0));
}

TEST(LblsheetTest, AnEndingSignalRemovesTheTemporaryFile) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    TempDir dir;
    // Enough labels that the run is still going when the signal comes.
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += Blocks(1, 2000);
    WriteFile(dir / "LABRIX.LBL", bytes);
    const std::string out = dir / "out.pdf";
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit no_core{0, 0};  // SIGQUIT would leave one
      setrlimit(RLIMIT_CORE, &no_core);
      execl(LBLSHEET_PATH, LBLSHEET_PATH, (dir / "LABRIX.LBL").c_str(), out.c_str(), nullptr);
      _exit(127);
    }
    // Waits until the temporary file is open, then signals.
    bool begun = false;
    for (int i = 0; i < 20000 && !begun; ++i) {
      begun = testsupport::WritesIn(pid, dir.path());
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(begun);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came";
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"LABRIX.LBL"}));
  }
}

// rfind with position 0 tests what the output starts with. Help that was asked for goes to
// standard output with status 0, and standard error stays empty.
TEST(LblsheetTest, HelpAndVersion) {
  ChildResult help = Lblsheet({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: lblsheet LABRIX.LBL OUT.pdf", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  ChildResult version = Lblsheet({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("lblsheet ", 0), 0u);
  EXPECT_EQ(version.out.back(), '\n');
}

TEST(LblsheetTest, PrintSendsThePdfAsAJobToACupsQueue) {
  if (!testsupport::CupsServer::Installed()) GTEST_SKIP() << "cupsd is not installed (Debian package cups)";
  testsupport::CupsServer server;
  std::string reason;
  ASSERT_TRUE(server.Start(&reason)) << reason;
  const std::string received = server.AddRawQueue("sheets", &reason);
  ASSERT_FALSE(received.empty()) << reason;
  TempDir dir;
  WriteFile(dir / "LABRIX.LBL", Blocks(1, 31));
  ChildResult r = Lblsheet({dir / "LABRIX.LBL", dir / "out.pdf", "--print", "sheets"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(server.WaitJobsDone(10000, &reason)) << reason;
  // The job by the id lpstat and cancel take.
  auto sent = [&](const std::string& pdf) {
    std::vector<testsupport::CupsServer::Job> all;
    EXPECT_TRUE(server.Jobs(&all, &reason)) << reason;
    const std::string id = all.empty() ? "?" : std::to_string(all.back().id);
    return "lblsheet: " + pdf + " sent to the CUPS queue sheets as job sheets-" + id + "\n";
  };
  EXPECT_EQ(r.out, sent(dir / "out.pdf"));
  // The queue's printer gets the PDF of the same pages.
  EXPECT_EQ(ReadFile(received), ReadFile(dir / "out.pdf"));
  const std::vector<PdfPage> pages = ReadPdf(received);
  ASSERT_EQ(pages.size(), 2u);
  const sheets::Sheet& sheet = BuiltinSheet("5160");
  for (int n = 1; n <= 30; ++n) ExpectLabelInCell(pages[0], n, sheets::Cell(sheet, n - 1));
  ExpectLabelInCell(pages[1], 31, sheets::Cell(sheet, 0));
  std::vector<testsupport::CupsServer::Job> jobs;
  ASSERT_TRUE(server.Jobs(&jobs, &reason)) << reason;
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "sheets");
  EXPECT_EQ(jobs[0].format, "application/pdf");
  EXPECT_EQ(jobs[0].title, "out.pdf");

  // An empty queue name is the default destination.
  ASSERT_TRUE(server.SetDefault("sheets", &reason)) << reason;
  WriteFile(received, "");
  r = Lblsheet({dir / "LABRIX.LBL", dir / "again.pdf", "--print", ""});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(server.WaitJobsDone(10000, &reason)) << reason;
  EXPECT_EQ(r.out, sent(dir / "again.pdf"));  // the default destination by its name
  EXPECT_EQ(ReadFile(received), ReadFile(dir / "again.pdf"));

  // A queue that is not there, or refuses the job: the PDF stays, CUPS's reason is told.
  ASSERT_TRUE(server.Reject("sheets", &reason)) << reason;
  for (const char* queue : {"sheets", "nosuchqueue"}) {
    fs::remove(dir / "late.pdf");
    r = Lblsheet({dir / "LABRIX.LBL", dir / "late.pdf", "--print", queue});
    EXPECT_EQ(r.status, 3) << queue;
    const std::string told = "lblsheet: " + dir / "late.pdf" + " is written but not printed on " + queue + ": ";
    EXPECT_EQ(r.err.substr(0, told.size()), told) << r.err;
    EXPECT_GT(r.err.size(), told.size() + 1) << "no reason given";
    EXPECT_EQ(ReadPdf(dir / "late.pdf").size(), 2u);
  }
}

// A server that ends the connection at once: the PDF stays, and the message
// says what the server did.
TEST(LblsheetTest, PrintToAServerThatEndsTheConnectionSaysSo) {
  testsupport::ClosingServer server(testsupport::ClosingServer::Way::kCloseAfterRequest);
  // An empty address means there is no server to print to, and the expected message below needs
  // the address.
  ASSERT_NE(server.Address(), "");
  TempDir dir;
  WriteFile(dir / "LABRIX.LBL", Blocks(1, 2));
  const ChildResult r = Lblsheet({dir / "LABRIX.LBL", dir / "out.pdf", "--print", "sheets"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "lblsheet: " + dir / "out.pdf" + " is written but not printed on sheets: The CUPS server " +
                       server.Address() + " closed the connection.\n");
  EXPECT_EQ(ReadPdf(dir / "out.pdf").size(), 1u);
}

// A sheet printed on a queue of other paper, or one that fits every job to
// its paper, keeps its size and place: Ghostscript puts the ink of the
// printed PostScript where it puts the ink of the PDF, to 3 points, on a page
// of the sheet's size.
TEST(LblsheetTest, PrintKeepsTheSheetsSizeAndPlaceOnAQueueOfOtherPaper) {
  if (!testsupport::CupsServer::Installed() || !testsupport::CupsServer::PostScriptInstalled() ||
      !GhostscriptInstalled())
    GTEST_SKIP() << "CUPS's PostScript filters are not installed (Debian packages cups, cups-filters, ghostscript)";
  testsupport::CupsServer server;
  std::string reason;
  ASSERT_TRUE(server.Start(&reason)) << reason;
  struct Case {
    const char* sheet;
    // Defaults of the queue, not options of the job, so the program has to overrule them itself
    // for the sheet to keep its size.
    std::vector<std::string> queue_defaults;
  };
  // Letter sheets on A4 paper and an A4 sheet on Letter. Fitting Letter's 612 points into A4's 595
  // would scale by about 0.97 and narrow the outlines, 585 points across, by some 16 points, well
  // past the 3 allowed.
  const Case cases[] = {
      {"5160", {"PageSize=A4"}},
      {"5160", {"PageSize=A4", "print-scaling-default=fit"}},
      {"L7160", {"PageSize=Letter", "print-scaling-default=fit"}},
  };
  // At 144 dots an inch a point is two pixels, so the 3 points allowed are six pixels.
  constexpr int kDpi = 144;
  constexpr double kNear = 3;
  int n = 0;
  for (const Case& c : cases) {
    const std::string queue = "sheets" + std::to_string(++n);
    const std::string received = server.AddPostScriptQueue(queue, c.queue_defaults, &reason);
    ASSERT_FALSE(received.empty()) << reason;
    TempDir dir;
    WriteFile(dir / "LABRIX.LBL", Blocks(1, 12));
    const ChildResult r =
        Lblsheet({dir / "LABRIX.LBL", dir / "out.pdf", "--sheet", c.sheet, "--outline", "--print", queue});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(server.WaitJobsDone(30000, &reason)) << reason;
    // Both files go through the same renderer at the same resolution, so what differs between the
    // two comes from printing.
    const Ink drawn = InkOf(RenderFirstPage(dir / "out.pdf", kDpi), kDpi);
    const Ink printed = InkOf(RenderFirstPage(received, kDpi), kDpi);
    const sheets::Sheet& sheet = BuiltinSheet(c.sheet);
    // The page itself must have the sheet's size and not the queue's paper: ink in the right place
    // on an A4 page would still fail here for a Letter sheet.
    EXPECT_NEAR(printed.page_w, sheet.page_w, 1) << queue;
    EXPECT_NEAR(printed.page_h, sheet.page_h, 1) << queue;
    EXPECT_NEAR(printed.left, drawn.left, kNear) << queue;
    EXPECT_NEAR(printed.top, drawn.top, kNear) << queue;
    EXPECT_NEAR(printed.right, drawn.right, kNear) << queue;
    EXPECT_NEAR(printed.bottom, drawn.bottom, kNear) << queue;
  }
}

}  // namespace
