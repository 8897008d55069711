/*
 * Draws dialogs, framed windows and the status line on an emulated PC, then compares the screen
 * with golden text and the console's state with exact values. A test fills the shared Dlg
 * variables, opens or closes windows through the screen module, and reads back glyphs, attributes,
 * text window and cursor. Most tests call SetupScreen first for a known background, and those
 * about closing take a Snapshot beforehand to compare with afterwards. Windows stack and must come
 * off in reverse order; the fixture's TearDown closes those a test leaves open and expects the
 * heap to be empty.
 */
#include "screen/windows.h"

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

using pc::Adapter;
using screen_test::Attrs;
using screen_test::Join;
using screen_test::Repeat;
using screen_test::Snapshot;
using screen_test::Text;

// Attribute bytes hold the background in the high digit and the foreground in the low one, so 1Fh
// is white on blue. An attribute missing here reads back as '?', which no golden row contains, so
// a wrong colour fails the comparison.
const std::map<std::uint8_t, char> kLegend = {{0x07, '.'}, {0x0B, 'c'}, {0x74, 'R'}, {0x71, 's'},
                                              {0x1F, 'w'}, {0x1A, 't'}, {0x0F, 'T'}};

// The fixed screen after SetupScreen, glyphs and attributes
// (R 74h, s 71h, c 0Bh).
const char* const kSetupText[25] = {
    " LABRIX Version 3.06  by Orin Vask, QX7ZVQ                                      ",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
    "                               Reading data.                                    ",
};
// One kLegend letter per cell, in the same row order as kSetupText. The seven R cells of row 1
// cover " LABRIX", its leading blank included.
const char* const kSetupAttrs[25] = {
    "RRRRRRRsssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
    "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss",
};

// Screen rows count from 1 and the arrays from 0. EXPECT rather than ASSERT lets one run report
// each row that differs.
void ExpectSetupScreen() {
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Text(row), kSetupText[row - 1]) << "row " << row;
    EXPECT_EQ(Attrs(row, kLegend), kSetupAttrs[row - 1]) << "row " << row;
  }
}

// SetUp has already booted a VGA machine with the console started; tests that need another adapter
// or a preset mode call Boot again.
class WindowsTest : public screen_test::ScreenTest {
 protected:
  // OpenDialog takes no arguments and reads these variables, which keep their values afterwards.
  // Width and height include the frame: 18, 8, 46, 7 covers columns 18 to 63 and rows 8 to 14.
  static void Dialog(int x, int y, int w, int h, std::string_view title) {
    screen::DlgX = static_cast<std::int16_t>(x);
    screen::DlgY = static_cast<std::int16_t>(y);
    screen::DlgWidth = static_cast<std::int16_t>(w);
    screen::DlgHeight = static_cast<std::int16_t>(h);
    screen::DlgTitle = title;
    screen::OpenDialog();
  }
  // The three words hold the row in the high byte and the column in the low one, both from 0:
  // 184Fh is row 24, column 79, the bottom right cell that Text calls row 25, column 80.
  struct ConsoleState {
    std::uint16_t upper_left, lower_right, cursor;
    std::uint8_t attr;
    bool operator==(const ConsoleState&) const = default;
  };
  // The cursor comes from the BIOS data area in the machine's memory, the rest from the console's
  // own variables.
  static ConsoleState State() {
    return {console::WindowUpperLeft, console::WindowLowerRight, pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor),
            console::CurrentAttr};
  }
};

TEST_F(WindowsTest, SetupScreenDrawsTheFixedLayoutFromEveryStart) {
  struct Case {
    const char* name;
    Adapter adapter;
    std::uint16_t preset;  // AX of a mode request before start; 0 none
    bool small_font;
    std::uint8_t mode;  // the mode kept or set
  };
  // Text modes 2, 3 and 7 are expected to survive SetupScreen, while the preset 40-column mode 1
  // must come out as mode 3. Small fonts must be gone as well, since each case ends with 25 rows.
  const Case cases[] = {
      {"mode 3", Adapter::kVga, 0, false, 3},          {"mode 2", Adapter::kVga, 0x0002, false, 2},
      {"mode 7", Adapter::kMda, 0, false, 7},          {"mode 7 on a vga", Adapter::kVga, 0x0007, false, 7},
      {"40 columns", Adapter::kVga, 0x0001, false, 3}, {"50 rows", Adapter::kVga, 0, true, 3},
      {"43 rows", Adapter::kEga, 0x0002, true, 3},     {"cga 40 columns", Adapter::kCga, 0x0000, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The presets run before console::Start, so that the console meets them as it would a mode
    // left by an earlier program. The font request follows the mode request because setting a mode
    // loads that mode's default font again.
    Boot(c.adapter, [&] {
      if (c.preset) screen_test::SetMode(c.preset);
      if (c.small_font) screen_test::SetMode(0x1112);
    });
    screen::SetupScreen();
    EXPECT_EQ(pc::PeekByte(pc::kBiosSeg, pc::kBdaMode), c.mode);
    EXPECT_EQ(console::CurrentMode, c.mode);
    EXPECT_EQ(console::ScreenRows(), 25);
    ExpectSetupScreen();
    EXPECT_EQ(screen::WindowTop, nullptr);
    // The cursor 182Ch is row 25, column 45 counted from 1: "Reading data." fills columns 32 to 44
    // and the cursor stands just behind it.
    EXPECT_EQ(State(), (ConsoleState{0x0000, 0x184F, 0x182C, 0x71}));  // after "Reading data."
  }
}

// SetupScreen must drop the whole stack and release its records. A record that survived would
// later put old cells back over the new screen.
TEST_F(WindowsTest, SetupScreenLetsGoOfWindowsStillOpen) {
  Dialog(5, 5, 20, 6, "old");
  Dialog(8, 8, 20, 6, "older");
  screen::SetupScreen();
  EXPECT_EQ(screen::WindowTop, nullptr);
  EXPECT_EQ(screen::HeapInUse(), 0u);
  ExpectSetupScreen();
}

TEST_F(WindowsTest, ErrorDialogOpensFramedAndClosesLeavingEverythingAsItWas) {
  screen::SetupScreen();
  // Window, cursor and attribute all differ from what SetupScreen leaves, so a close that merely
  // went back to defaults would fail. GotoXY counts within the window: (7, 4) is screen column 9,
  // row 6.
  console::Window(3, 3, 70, 20);
  console::GotoXY(7, 4);
  console::CurrentAttr = 0x2E;
  const std::vector<std::uint8_t> screen_before = Snapshot();
  const ConsoleState before = State();

  Dialog(18, 8, 46, 7, "ERROR");
  // The title is centred between the corners, and an odd cell goes to the right: 46 - 2 = 44
  // cells, less 7 for " ERROR ", leaves 37, split into 18 and 19.
  EXPECT_EQ(Text(8, 18, 63), Join({"╔", Repeat("═", 18), " ERROR ", Repeat("═", 19), "╗"}));
  // Columns 17 and 64 lie just outside the frame. Background and frame share 0Bh, so the letter c
  // stands for both.
  EXPECT_EQ(Attrs(8, kLegend, 17, 64), Join({"c", Repeat("c", 19), "ttttttt", Repeat("c", 20), "c"}));
  EXPECT_EQ(Text(8, 37, 43), " ERROR ");  // DlgX + 19 to DlgX + 25
  for (int row = 9; row <= 13; ++row) {
    EXPECT_EQ(Text(row, 17, 64), Join({"▒║", Repeat(" ", 44), "║▒"}));
    EXPECT_EQ(Attrs(row, kLegend, 17, 64), Join({"cc", Repeat("w", 44), "cc"}));
  }
  EXPECT_EQ(Text(14, 18, 63), Join({"╚", Repeat("═", 44), "╝"}));
  // The row under the frame still shows the background: a dialog casts no shadow.
  EXPECT_EQ(Text(15, 17, 64), Repeat("▒", 48));
  // The cleared interior is the text window, the cursor at its (1, 1).
  EXPECT_EQ(State(), (ConsoleState{0x0812, 0x0C3D, 0x0812, 0x1F}));

  // 59 characters in an interior 44 wide run on to a second row, so closing has to restore more
  // than the frame and one line.
  console::Write("some text that wraps inside the dialog's interior, and more");
  screen::CloseWindow();
  EXPECT_EQ(Snapshot(), screen_before);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(screen::WindowTop, nullptr);
}

TEST_F(WindowsTest, StackedWindowsShowTheTopActiveAndTheOthersInactive) {
  screen::SetupScreen();
  Dialog(10, 5, 30, 8, "FIRST");
  console::Write("first's text");
  // Taken after the text is written, so that closing the second dialog must bring back the first
  // one's contents and cursor too.
  const std::vector<std::uint8_t> first_active = Snapshot();
  const ConsoleState first_state = State();

  Dialog(20, 9, 30, 6, "SECOND");
  // The first is redrawn with single lines and its title in the frame's 0Bh.
  EXPECT_EQ(Text(5, 10, 39), "┌────────── FIRST ───────────┐");
  EXPECT_EQ(Attrs(5, kLegend, 10, 39), std::string(30, 'c'));
  // Row 8 is the last row above the second dialog, so the side of the first shows its single line
  // here.
  EXPECT_EQ(Text(8, 10, 19), "│         ");
  EXPECT_EQ(Text(6, 11, 22), "first's text");  // the interior untouched
  EXPECT_EQ(Text(9, 20, 49), "╔══════════ SECOND ══════════╗");
  // 28 cells less 8 for " SECOND " leaves 10 on each side, which puts the title in columns 31 to
  // 38.
  EXPECT_EQ(Attrs(9, kLegend, 30, 39), "cttttttttc");

  screen::CloseWindow();
  EXPECT_EQ(Snapshot(), first_active);
  EXPECT_EQ(State(), first_state);
  // The first title, in columns 21 to 27, has its active colour again.
  EXPECT_EQ(Attrs(5, kLegend, 20, 28),
            "cttttttt"
            "c");
  screen::CloseWindow();
  ExpectSetupScreen();
}

TEST_F(WindowsTest, TitleAttributeDependsOnTheTextMode) {
  struct Case {
    Adapter adapter;
    std::uint16_t mode;
    // The kLegend letter expected for the title: t for 1Ah, which mode 3 gets, and T for 0Fh,
    // which modes 2 and 7 get. Frame and interior keep the same attributes in all of these modes.
    char title;
  };
  for (const Case& c : {Case{Adapter::kVga, 3, 't'}, Case{Adapter::kVga, 2, 'T'}, Case{Adapter::kMda, 7, 'T'},
                        Case{Adapter::kVga, 7, 'T'}}) {
    SCOPED_TRACE(c.mode);
    Boot(c.adapter);
    console::TextMode(c.mode);
    screen::SetupScreen();
    Dialog(18, 8, 46, 7, "ERROR");
    EXPECT_EQ(Attrs(8, kLegend, 18, 63), Join({Repeat("c", 19), std::string(7, c.title), Repeat("c", 20)}));
    EXPECT_EQ(Attrs(9, kLegend, 18, 63), Join({"c", Repeat("w", 44), "c"}));
    EXPECT_EQ(Attrs(14, kLegend, 18, 63), std::string(46, 'c'));
    // Closed inside the loop, so that the next case boots with no window open.
    screen::CloseWindow();
  }
}

// Each window has to remember its own place, because other code may change the console's text
// window between opening and closing.
TEST_F(WindowsTest, ClosingDoesNotDependOnTheCurrentTextWindow) {
  screen::SetupScreen();
  const std::vector<std::uint8_t> bare = Snapshot();
  Dialog(18, 8, 46, 7, "ERROR");
  // The status line uses the same DlgX and DlgY as the dialogs, so these assignments overwrite the
  // first dialog's position while it is still open.
  screen::DlgX = 2;
  screen::DlgY = 25;
  screen::StatusText = "Busy.";
  screen::ShowStatus();  // the whole screen is the text window now
  const std::vector<std::uint8_t> with_status = Snapshot();
  Dialog(30, 12, 20, 5, "MORE");
  EXPECT_EQ(Text(8, 18, 20), "┌──");  // the first redrawn on its own frame
  screen::CloseWindow();
  EXPECT_EQ(Snapshot(), with_status);
  screen::CloseWindow();
  // The status was written after the dialog opened and lies outside its frame, so closing the
  // dialog must leave it alone.
  EXPECT_EQ(Text(25, 1, 8), " Busy.  ");
  std::vector<std::uint8_t> expected = bare;
  // A cell is two bytes, hence 160 to a row. Row 25 starts at byte 24 * 160 = 3840; the rows
  // before it must match the bare screen.
  std::copy(with_status.begin() + 24 * 160, with_status.end(), expected.begin() + 24 * 160);
  EXPECT_EQ(Snapshot(), expected);
}

// Corners outside the screen leave the text window as it was, so the frame goes round the window
// already current, columns 5 to 20 and rows 5 to 10.
TEST_F(WindowsTest, RefusedCornersFrameTheCurrentWindowInstead) {
  screen::SetupScreen();
  console::Window(5, 5, 20, 10);
  const std::vector<std::uint8_t> before = Snapshot();
  screen::OpenWindow(0, 0, 100, 100, "x", 0x1A, 0x0B);
  // Unlike a dialog's, this title has no blanks around it: 14 cells less 1 leaves 13, split into 6
  // and 7.
  EXPECT_EQ(Text(5, 5, 20), "╔══════x═══════╗");
  EXPECT_EQ(Text(10, 5, 20), Join({"╚", Repeat("═", 14), "╝"}));
  // The text window moves in by one cell on the frame, from 0404h to 0505h, and the close below
  // moves it out again.
  EXPECT_EQ(console::WindowUpperLeft, 0x0505);
  screen::CloseWindow();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(console::WindowUpperLeft, 0x0404);
}

TEST_F(WindowsTest, TitlesAreKeptToSixtyThreeCharacters) {
  screen::OpenWindow(1, 1, 80, 4, std::string(70, 'x'), 0x1A, 0x0B);
  // Element 0 of Title holds the length and the characters follow. Of the 78 cells between the
  // corners 15 stay free, 7 of them on the left, so the title starts in column 9.
  EXPECT_EQ(screen::WindowTop->Title[0], 63);
  EXPECT_EQ(Text(1, 9, 71), std::string(63, 'x'));
  EXPECT_EQ(Text(1, 72, 72), "═");
  // DlgTitle holds 17 characters; assigning a longer text cuts it there.
  screen::DlgTitle = "a title far longer than seventeen";
  EXPECT_EQ(screen::DlgTitle.View(), "a title far longe");
}

TEST_F(WindowsTest, CloseWindowWithNoneOpenChangesNothing) {
  screen::SetupScreen();
  const std::vector<std::uint8_t> before = Snapshot();
  const ConsoleState state = State();
  screen::CloseWindow();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(State(), state);
}

TEST_F(WindowsTest, ShowStatusBlanksRowTwentyFiveAndWritesUpToColumnSeventyNine) {
  screen::SetupScreen();
  screen::DlgX = 40;
  screen::DlgY = 25;
  // An empty text still blanks the row, and leaves the cursor at DlgX: 1827h is column 40 counted
  // from 1.
  screen::StatusText = "";
  screen::ShowStatus();
  EXPECT_EQ(Text(25), std::string(80, ' '));
  EXPECT_EQ(Attrs(25, kLegend), std::string(80, 's'));
  EXPECT_EQ(State(), (ConsoleState{0x0000, 0x184F, 0x1827, 0x71}));

  const std::vector<std::uint8_t> before = Snapshot();
  screen::StatusText = "0123456789012345678901234567890123456789";  // columns 40-79
  screen::ShowStatus();
  EXPECT_EQ(Text(25, 39, 80), " 0123456789012345678901234567890123456789 ");
  // Rows 1 to 24 must be unchanged, which a scroll caused by writing too far along the last row
  // would break. The text ends in column 79 and the cursor rests on column 80.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 24 * 160, Snapshot().begin()));
  EXPECT_EQ(State(), (ConsoleState{0x0000, 0x184F, 0x184F, 0x71}));
}

TEST_F(WindowsTest, AnExhaustedHeapEndsTheProgramWith203) {
  screen::SetupScreen();
  Dialog(5, 5, 20, 6, "ok");
  // One byte too little for another record, so the next dialog fails however small its window is.
  // TearDown lifts the limit again.
  screen::SetHeapLimit(screen::HeapInUse() + sizeof(screen::WindowRecord) - 1);
  try {
    // The halt hook set in Boot throws Halted where the program would end, which lets the test
    // read the exit code. Getting past this call means that the heap limit had no effect.
    Dialog(8, 8, 20, 6, "no room");
    ADD_FAILURE() << "the dialog opened";
  } catch (const pc::test::Halted& h) {
    EXPECT_EQ(h.code, 203);
  }
  EXPECT_TRUE(machine_.display.Finished());
}

}  // namespace
