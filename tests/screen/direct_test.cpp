/*
 * Checks the routines that store characters and attributes straight into video memory, relative to
 * the console's current window. Most tests lay down a screen of dots, run one drawing call and
 * compare the cells, the cursor or the window corners with values worked out by hand. Saving and
 * restoring areas and window state are tested as round trips. The last group repeats the drawing
 * on a CGA, where each stored word is timed to a retrace, and counts the port activity as well as
 * the cells.
 */
#include "screen/direct.h"

#include <functional>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

using pc::Adapter;
using screen_test::Snapshot;
using screen_test::Text;

// A screen of dots in 07h and a 10 x 4 window at columns 11-20, rows 6-9.
class DirectTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Dots();
  }
  static void Dots() {
    // The fill covers the 80 x 25 cells at B800. The window is set again too, since drawing a
    // frame shrinks it and some cases choose their own.
    for (int i = 0; i < 2000; ++i) pc::PokeWord(0xB800, static_cast<std::uint16_t>(i * 2), 0x072E);
    console::Window(11, 6, 20, 9);
  }
};

// Window column 8 is screen column 11 + 8 - 1 = 18, and the right edge is 20, so a run of 10
// stores 3 cells. A start outside the window stores nothing, even if part of the run would reach
// it.
TEST_F(DirectTest, PositionedRunsStartInsideTheWindowAndStopAtItsRightEdge) {
  struct Case {
    const char* name;
    std::uint8_t x, y, count;
    int first, cells;  // screen column of the first cell stored and how many; 0 none
  };
  const Case cases[] = {
      {"x 0", 0, 1, 3, 0, 0},
      {"y 0", 1, 0, 3, 0, 0},
      {"x width + 1", 11, 1, 3, 0, 0},
      {"y height + 1", 1, 5, 3, 0, 0},
      {"x width, long run", 10, 2, 200, 20, 1},
      {"count 0", 3, 2, 0, 0, 0},
      {"past the edge", 8, 2, 10, 18, 3},
      {"inside", 2, 2, 4, 12, 4},
  };
  for (const Case& c : cases) {
    // Fills and writes must clip alike, so each case runs through both.
    for (const bool fill : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (fill ? " fill" : " write"));
      Dots();
      const std::vector<std::uint8_t> before = Snapshot();
      if (fill) {
        screen::FillAt(c.x, c.y, c.count, 'F', 0x4E);
      } else {
        screen::WriteAt(c.x, c.y, std::string(c.count, 'W'), 0x4E);
      }
      // The expected screen is the old one with just the target cells changed, so a store anywhere
      // else on it fails the comparison.
      std::vector<std::uint8_t> expected = before;
      const int row = 6 + c.y - 1;
      for (int i = 0; i < c.cells; ++i) {
        // A row takes 160 bytes: for "past the edge" the first cell is at 6 * 160 + 17 * 2 = 994.
        const int at = (row - 1) * 160 + (c.first - 1 + i) * 2;
        expected[at] = fill ? 'F' : 'W';
        expected[at + 1] = 0x4E;
      }
      EXPECT_EQ(Snapshot(), expected);
      EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 0x050A);  // the window's (1, 1)
    }
  }
}

TEST_F(DirectTest, PositionPastColumn255IsRejectedNotWrapped) {
  console::WindowUpperLeft = 0x00C8;  // column 200: only reachable when set directly
  console::WindowLowerRight = 0x00FF;
  const std::vector<std::uint8_t> before = Snapshot();
  screen::FillAt(60, 1, 1, 'X', 0x70);  // 200 + 59 would be column 3 in 8 bits
  screen::WriteAt(60, 1, "X", 0x70);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DirectTest, WriteAtStoresControlCodesAsGlyphsAndUsesAtMost255Characters) {
  console::Window(1, 1, 80, 25);
  screen::WriteAt(1, 1, "\a\n\r", 0x07);
  EXPECT_EQ(Text(1, 1, 4), "•◙♪.");
  EXPECT_EQ(machine_.display.Bells(), 0);
  EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 0);
  // In a window wider than 255 cells (set directly) a 300-character text stops at 255.
  console::WindowLowerRight = 0x18FF;
  // Cells are stored one after another in memory, so the run passes column 80 and goes on into the
  // rows below. Index 254 holds the 255th and last character; index 255 must still be a dot.
  screen::WriteAt(1, 3, std::string(300, 'L'), 0x07);
  EXPECT_EQ(pc::PeekWord(0xB800, 2 * 160 + 254 * 2), 0x074C);
  EXPECT_EQ(pc::PeekWord(0xB800, 2 * 160 + 255 * 2), 0x072E);
}

TEST_F(DirectTest, AreaSizeIsWidthTimesHeightTimesTwo) {
  console::Window(1, 1, 80, 25);
  EXPECT_EQ(screen::AreaSize(), 4000);
  console::Window(18, 8, 63, 14);
  // 46 columns by 7 rows by 2 bytes. This size is what the tests give the buffers of SaveArea.
  EXPECT_EQ(screen::AreaSize(), 644);
}

TEST_F(DirectTest, ModeSevenUsesB000AndEveryOtherModeB800WithItsOwnWidth) {
  for (const std::uint8_t mode : {0, 1, 2, 3, 7}) {
    SCOPED_TRACE(int{mode});
    console::TextMode(mode);
    const std::uint16_t seg = mode == 7 ? 0xB000 : 0xB800;
    const std::uint16_t other = mode == 7 ? 0xB800 : 0xB000;
    const int columns = mode <= 1 ? 40 : 80;
    // Clears the matching word in the other segment, so a store sent there by mistake would show.
    // The offset is row 2, column 2: 82 bytes in a 40-column mode and 162 in an 80-column one.
    pc::PokeWord(other, static_cast<std::uint16_t>(columns * 2 + 2), 0x0000);
    screen::FillAt(2, 2, 1, 'Z', 0x70);
    screen::WriteAt(3, 2, "Y", 0x70);
    EXPECT_EQ(pc::PeekWord(seg, static_cast<std::uint16_t>(columns * 2 + 2)), 0x705A);
    EXPECT_EQ(pc::PeekWord(seg, static_cast<std::uint16_t>(columns * 2 + 4)), 0x7059);
    EXPECT_EQ(pc::PeekWord(other, static_cast<std::uint16_t>(columns * 2 + 2)), 0x0000);
  }
}

TEST_F(DirectTest, DrawFrameCentresAndCutsTheTitle) {
  struct Case {
    const char* name;
    std::uint8_t x1, x2;  // frame columns on rows 3-6
    std::string title;
    std::string top;  // row 3 from x1 to x2
  };
  const Case cases[] = {
      {"error dialog", 18, 63, " ERROR ",
       screen_test::Join({"╔", screen_test::Repeat("═", 18), " ERROR ", screen_test::Repeat("═", 19), "╗"})},
      {"exactly W - 2", 1, 12, "0123456789", "╔0123456789╗"},
      {"longer than W - 2", 1, 12, "0123456789abcdef", "╔0123456789╗"},
      {"odd room goes right", 1, 10, "ab", "╔═══ab═══╗"},
      {"empty title", 1, 6, "", "╔════╗"},
      {"control codes", 1, 9, "\a\n\r", "╔══•◙♪══╗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dots();
    console::Window(c.x1, 3, c.x2, 6);
    // The frame's (2, 2) is the first cell inside the border, row 3 and column x1 counted from 0,
    // which is also the upper left corner of the shrunk window.
    console::GotoXY(2, 2);
    screen::DrawFrame(c.title, screen::DoubleFrame, 0x1A, 0x0B);
    EXPECT_EQ(Text(3, c.x1, c.x2), c.top);
    const int w = c.x2 - c.x1 + 1;
    EXPECT_EQ(Text(4, c.x1, c.x2), screen_test::Join({"║", std::string(w - 2, '.'), "║"}));
    EXPECT_EQ(Text(6, c.x1, c.x2), screen_test::Join({"╚", screen_test::Repeat("═", w - 2), "╝"}));
    EXPECT_EQ(machine_.display.Bells(), 0);
    // Shrunk by one cell on every side; the cursor stays on the frame.
    EXPECT_EQ(console::WindowUpperLeft, 3 << 8 | c.x1);
    EXPECT_EQ(console::WindowLowerRight, 4 << 8 | (c.x2 - 2));
    EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 3 << 8 | c.x1);
    // GrowWindow undoes the shrinking by DrawFrame and gives back the corners set before it.
    screen::GrowWindow();
    EXPECT_EQ(console::WindowUpperLeft, 2 << 8 | (c.x1 - 1));
    EXPECT_EQ(console::WindowLowerRight, 5 << 8 | (c.x2 - 1));
  }
}

// The title has 66 characters and loses "cut". The 63 left in 78 inner columns leave 15, split 7
// and 8; with the corners that makes 8 frame cells before the title and 9 after it.
TEST_F(DirectTest, DrawFrameAttributesAndTheSixtyThreeCharacterCut) {
  console::Window(1, 1, 80, 3);
  const std::string title = std::string(60, 'T') + "XYZ" + "cut";
  screen::DrawFrame(title, screen::SingleFrame, 0x1A, 0x0B);
  const std::map<std::uint8_t, char> legend = {{0x0B, 'f'}, {0x1A, 't'}};
  EXPECT_EQ(Text(1), screen_test::Join({"┌───────", std::string(60, 'T'), "XYZ────────┐"}));
  EXPECT_EQ(screen_test::Attrs(1, legend),
            screen_test::Join({std::string(8, 'f'), std::string(63, 't'), std::string(9, 'f')}));
  // The inner cells keep 07h, which the legend does not list, and come out as question marks:
  // DrawFrame must not touch them.
  EXPECT_EQ(screen_test::Attrs(2, legend), screen_test::Join({"f", std::string(78, '?'), "f"}));
}

TEST_F(DirectTest, FramesOfTwoRowsHaveNoSides) {
  console::Window(1, 3, 6, 4);
  // Top and bottom take both rows, so no side is drawn and rows 2 and 5 must stay dots.
  screen::DrawFrame("", screen::DoubleSideFrame, 0x0B, 0x0B);
  EXPECT_EQ(Text(2, 1, 6), "......");
  EXPECT_EQ(Text(3, 1, 6), "╓────╖");
  EXPECT_EQ(Text(4, 1, 6), "╙────╜");
  EXPECT_EQ(Text(5, 1, 6), "......");
  // Removes the first frame. It also resets the window, so the next Window call has to follow it.
  Dots();
  console::Window(1, 3, 6, 5);
  screen::DrawFrame("", screen::DoubleTopFrame, 0x0B, 0x0B);
  EXPECT_EQ(Text(3, 1, 6) + Text(4, 1, 6) + Text(5, 1, 6), "╒════╕│....│╘════╛");
}

TEST_F(DirectTest, SaveAndRestoreCopyTheWindowRowsBackToBack) {
  // The values reach 1999 * 7 = 13993 and never repeat, so a cell copied to the wrong place is
  // noticed.
  for (int i = 0; i < 2000; ++i)
    pc::PokeWord(0xB800, static_cast<std::uint16_t>(i * 2), static_cast<std::uint16_t>(i * 7));
  const std::vector<std::uint8_t> before = Snapshot();
  std::vector<std::uint8_t> area(screen::AreaSize());
  screen::SaveArea(area.data());
  // Row 2 of the window follows row 1 directly in the buffer.
  EXPECT_EQ(area[0] | area[1] << 8, pc::PeekWord(0xB800, (5 * 80 + 10) * 2));
  // A window row takes 10 * 2 = 20 bytes in the buffer, not the 160 of a screen row.
  EXPECT_EQ(area[20] | area[21] << 8, pc::PeekWord(0xB800, (6 * 80 + 10) * 2));
  screen::FillWindow('#', 0x4F);
  // Column 10 is just left of the window and must survive the fill.
  EXPECT_EQ(Text(6, 10, 21)[0], before[(5 * 80 + 9) * 2]);
  EXPECT_EQ(testsupport::EmulatedScreen().Text(7, 11, 20), "##########");
  screen::RestoreArea(area.data());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DirectTest, WindowStateRoundTripsAndIgnoresACursorOutsideTheWindow) {
  console::GotoXY(3, 2);
  console::CurrentAttr = 0x5C;
  screen::WindowState state{};
  screen::SaveWindowState(state);
  EXPECT_EQ(state.UpperLeft, 0x050A);
  EXPECT_EQ(state.LowerRight, 0x0813);
  EXPECT_EQ(state.X, 3);
  EXPECT_EQ(state.Y, 2);
  EXPECT_EQ(state.Attr, 0x5C);
  // Changes the window, cursor and attribute, so that the checks below can pass only if the
  // restore really sets them.
  console::Window(1, 1, 80, 25);
  console::CurrentAttr = 0x07;
  screen::RestoreWindowState(state);
  EXPECT_EQ(console::WindowUpperLeft, 0x050A);
  EXPECT_EQ(console::WindowLowerRight, 0x0813);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 2);
  EXPECT_EQ(console::CurrentAttr, 0x5C);
  // 11 is one past the window's ten columns. The restore must then leave the cursor in column 1
  // instead of moving it out of the window.
  state.X = 11;
  console::GotoXY(1, 1);
  screen::RestoreWindowState(state);
  EXPECT_EQ(console::WhereX(), 1);
}

// Retrace-synchronised stores, on a CGA.
class SnowTest : public DirectTest {
 protected:
  void SetUp() override {
    // Calls the base fixture directly and draws the dots after Boot, so that they and the window
    // are set up on the CGA.
    screen_test::ScreenTest::SetUp();
    Boot(Adapter::kCga);
    Dots();
  }
};

TEST_F(SnowTest, EachStoredWordWaitsForARetraceOfItsOwn) {
  ASSERT_EQ(console::SnowCheck, 1);
  std::vector<std::uint8_t> area(screen::AreaSize());
  struct Case {
    const char* name;
    std::function<void()> op;
    std::uint64_t words;
  };
  const Case cases[] = {
      {"FillAt", [] { screen::FillAt(2, 2, 5, 'x', 0x1F); }, 5},
      {"WriteAt", [] { screen::WriteAt(8, 3, "abcdef", 0x1F); }, 3},
      {"FillWindow", [] { screen::FillWindow('y', 0x2E); }, 40},
      {"SaveArea", [&] { screen::SaveArea(area.data()); }, 40},
      {"RestoreArea", [&] { screen::RestoreArea(area.data()); }, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so the differences below count what the operation alone did.
    const pc::Counters before = pc::GetCounters();
    c.op();
    const pc::Counters& now = pc::GetCounters();
    // Per word: the end of the retrace in progress, then the start of the next.
    EXPECT_EQ(now.status_reads - before.status_reads, 2 * c.words);
    EXPECT_EQ(now.disables - before.disables, c.words);
    EXPECT_EQ(now.enables - before.enables, c.words);
  }
}

TEST_F(SnowTest, StoresTheSameCellsAsWithoutIt) {
  const auto draw = [](std::vector<std::uint8_t>& area) {
    Dots();
    screen::FillAt(1, 1, 4, 'a', 0x1E);
    screen::WriteAt(3, 2, "text!", 0x2F);
    area.resize(screen::AreaSize());
    screen::SaveArea(area.data());
    console::Window(1, 1, 80, 25);
    screen::FillWindow(' ', 0x07);
    // The saved area goes back to another place, but into a window of the same 10 x 4 size, as the
    // buffer holds no measurements of its own that this test supplies.
    console::Window(41, 11, 50, 14);
    screen::RestoreArea(area.data());
    screen::DrawFrame("t", screen::DoubleFrame, 0x1A, 0x0B);
    return Snapshot();
  };
  std::vector<std::uint8_t> area_on;
  std::vector<std::uint8_t> area_off;
  const std::vector<std::uint8_t> on = draw(area_on);
  // Turning the check off on the same machine leaves it as the one difference between the two
  // runs; draw starts with Dots, which resets the cells and the window.
  console::SnowCheck = 0;
  const std::uint64_t reads = pc::GetCounters().status_reads;
  const std::vector<std::uint8_t> off = draw(area_off);
  // An unchanged count proves that the second run really took the path without waits, so the
  // comparisons below set two different paths side by side.
  EXPECT_EQ(pc::GetCounters().status_reads, reads);
  EXPECT_EQ(on, off);
  EXPECT_EQ(area_on, area_off);
}

}  // namespace
