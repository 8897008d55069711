/*
 * Drives the console routines on an emulated PC and compares the outcome with video memory, the
 * BIOS data area and the records of the emulated display, keyboard and speaker. Boot starts the
 * console on a chosen adapter, with an optional step that prepares the machine beforehand. Window
 * corners and the BIOS cursor are words with the row in the high byte and the column in the low
 * byte, both from 0, while Window, GotoXY, WhereX and WhereY count from 1. The output tests share
 * a small window on a screen of dots, so a store outside it shows up.
 */
#include "screen/console.h"

#include <functional>

#include "screen_fixture.h"

namespace {

using pc::Adapter;
using screen_test::ScreenTest;
using screen_test::Snapshot;

class ConsoleTest : public ScreenTest {};

// The small font appears in CurrentMode as 256 added to the mode: 3 becomes 259, with 50 rows on
// VGA and 43 on EGA. On a CGA the same request leaves mode 2 and 25 rows. SnowCheck is expected to
// be 1 on the CGA alone.
TEST_F(ConsoleTest, StartTakesModeRowsAndSnowCheckFromTheVideoBios) {
  struct Case {
    const char* name;
    Adapter adapter;
    std::uint16_t preset;  // AX of a mode request before start; 0xFFFF none
    bool small_font;
    std::uint16_t mode;
    std::uint8_t snow, columns, rows;
  };
  const Case cases[] = {
      {"vga", Adapter::kVga, 0xFFFF, false, 3, 0, 80, 25},
      {"vga 40 columns", Adapter::kVga, 0x0001, false, 1, 0, 40, 25},
      {"vga mono", Adapter::kVga, 0x0007, false, 7, 0, 80, 25},
      {"vga 50 rows", Adapter::kVga, 0xFFFF, true, 259, 0, 80, 50},
      {"ega 43 rows", Adapter::kEga, 0xFFFF, true, 259, 0, 80, 43},
      {"ega", Adapter::kEga, 0x0002, false, 2, 0, 80, 25},
      {"cga", Adapter::kCga, 0xFFFF, false, 3, 1, 80, 25},
      {"cga 40 columns", Adapter::kCga, 0x0000, false, 0, 1, 40, 25},
      {"cga font request ignored", Adapter::kCga, 0x0002, true, 2, 1, 80, 25},
      {"mda", Adapter::kMda, 0xFFFF, false, 7, 0, 80, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(c.adapter, [&] {
      if (c.preset != 0xFFFF) screen_test::SetMode(c.preset);
      if (c.small_font) screen_test::SetMode(0x1112);
    });
    EXPECT_EQ(console::CurrentMode, c.mode);
    EXPECT_EQ(console::SnowCheck, c.snow);
    EXPECT_EQ(console::ScreenColumns(), c.columns);
    EXPECT_EQ(console::ScreenRows(), c.rows);
    EXPECT_EQ(console::WindowUpperLeft, 0);
    // For 80 x 25 this is 24 << 8 | 79 = 0x184F.
    EXPECT_EQ(console::WindowLowerRight, (c.rows - 1) << 8 | (c.columns - 1));
  }
}

TEST_F(ConsoleTest, TextModeRetakesModeAndSnowCheck) {
  Boot(Adapter::kCga);
  console::TextMode(7);  // no such mode on a CGA: nothing changes
  EXPECT_EQ(console::CurrentMode, 3);
  EXPECT_EQ(console::SnowCheck, 1);
  Boot(Adapter::kVga);
  // Adding 256 asks for the small font as well; the corner 0x314F is row 49, column 79, so the
  // window grows to 50 rows. The later plain mode 7 brings it back to 25.
  console::TextMode(3 + 256);
  EXPECT_EQ(console::CurrentMode, 259);
  EXPECT_EQ(console::WindowLowerRight, 0x314F);
  console::TextMode(7);
  EXPECT_EQ(console::CurrentMode, 7);
  EXPECT_EQ(console::WindowLowerRight, 0x184F);
}

TEST_F(ConsoleTest, StartReplacesAModeOtherThanText) {
  // Mode 13h is a graphics mode. It is written straight into the BIOS data area before the console
  // starts, and start must put text mode 3 in its place.
  Boot(Adapter::kVga, [] { pc::PokeByte(pc::kBiosSeg, pc::kBdaMode, 0x13); });
  EXPECT_EQ(pc::PeekByte(pc::kBiosSeg, pc::kBdaMode), 3);
  EXPECT_EQ(console::CurrentMode, 3);
}

TEST_F(ConsoleTest, StartAttrIsTheCellAtTheCursorWithoutBlink) {
  Boot(Adapter::kVga, [] {
    // The low byte 41h is the character and the high byte CEh the attribute. Dropping blink, bit
    // 7, leaves 4Eh. The cursor word 0x0204 below points at this same cell.
    pc::PokeWord(0xB800, (2 * 80 + 4) * 2, 0xCE41);  // column 5, row 3
    pc::PokeWord(pc::kBiosSeg, pc::kBdaCursor, 0x0204);
  });
  EXPECT_EQ(console::StartAttr, 0x4E);
  EXPECT_EQ(console::CurrentAttr, 0x4E);
  // TextColor moves the attribute away from 4Eh first, so the check proves that NormVideo, and
  // further down TextMode, really bring StartAttr back.
  console::TextColor(1);
  console::NormVideo();
  EXPECT_EQ(console::CurrentAttr, 0x4E);
  console::TextColor(1);
  console::TextMode(3);
  EXPECT_EQ(console::CurrentAttr, 0x4E);
}

// A text colour replaces the low four bits and sets or clears blink by its bit of value 16: 30 is
// 16 + 14, so 10h becomes 9Eh, while 14 turns 9Fh into 1Eh. A background uses its low three bits
// and leaves blink alone: 9 acts as 1, so 9Fh stays 9Fh.
TEST_F(ConsoleTest, ColoursChangeTheirOwnBitsOfTheAttribute) {
  struct Case {
    std::uint8_t before;
    bool background;
    std::uint8_t colour, after;
  };
  const Case cases[] = {
      {0x1F, false, 4, 0x14},  {0x9F, false, 14, 0x1E}, {0x10, false, 30, 0x9E},
      {0x07, false, 16, 0x80}, {0x9F, true, 9, 0x9F},   {0x1F, true, 7, 0x7F},
  };
  for (const Case& c : cases) {
    console::CurrentAttr = c.before;
    if (c.background) {
      console::TextBackground(c.colour);
    } else {
      console::TextColor(c.colour);
    }
    EXPECT_EQ(console::CurrentAttr, c.after) << int{c.before} << " " << int{c.colour};
  }
}

TEST_F(ConsoleTest, WindowIsAcceptedOnlyOnTheScreenAndInOrder) {
  struct Case {
    std::uint8_t x1, y1, x2, y2;
    bool accepted;
  };
  const Case cases[] = {
      {1, 1, 80, 25, true},  {5, 5, 5, 5, true},    {0, 1, 10, 10, false}, {1, 0, 10, 10, false},
      {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {10, 1, 9, 5, false},  {1, 10, 5, 9, false},
  };
  for (const Case& c : cases) {
    // Each case starts from this window and cursor, so a refused call must leave the corners
    // 0x0302 and 0x0B27 and the cursor at (2, 2). An accepted one moves the cursor to the new
    // upper left corner, even for a window of a single cell.
    console::Window(3, 4, 40, 12);
    console::GotoXY(2, 2);
    console::Window(c.x1, c.y1, c.x2, c.y2);
    SCOPED_TRACE(testing::Message() << int{c.x1} << "," << int{c.y1} << "-" << int{c.x2} << "," << int{c.y2});
    if (c.accepted) {
      EXPECT_EQ(console::WindowUpperLeft, (c.y1 - 1) << 8 | (c.x1 - 1));
      EXPECT_EQ(console::WindowLowerRight, (c.y2 - 1) << 8 | (c.x2 - 1));
      EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), console::WindowUpperLeft);
    } else {
      EXPECT_EQ(console::WindowUpperLeft, 0x0302);
      EXPECT_EQ(console::WindowLowerRight, 0x0B27);
      EXPECT_EQ(console::WhereX(), 2);
      EXPECT_EQ(console::WhereY(), 2);
    }
  }
}

TEST_F(ConsoleTest, CursorMovesInsideTheWindowOnlyAndIsKeptInTheBiosDataArea) {
  console::Window(11, 6, 20, 9);
  console::GotoXY(10, 4);
  // Window row 4 is screen row 9 and window column 10 is screen column 20, or 8 and 13h counted
  // from 0.
  EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 0x0813);
  // Each position lies just outside the 10 x 4 window on one side and must leave the cursor where
  // it was.
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {11, 1}, {1, 5}}) {
    console::GotoXY(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
  }
  EXPECT_EQ(console::WhereX(), 10);
  EXPECT_EQ(console::WhereY(), 4);
}

// A 10 x 4 window at columns 11-20, rows 6-9, on a screen of dots.
class ConsoleOutputTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // 2000 cells are 80 x 25, each holding a dot (2Eh) in attribute 07h.
    for (int i = 0; i < 2000; ++i) pc::PokeWord(0xB800, static_cast<std::uint16_t>(i * 2), 0x072E);
    console::Window(11, 6, 20, 9);
    console::CurrentAttr = 0x1F;
  }
  // Reads one column more than the window on either side, so the outer two characters must stay
  // dots.
  static std::string Row(int row) { return testsupport::EmulatedScreen().Text(row, 10, 21); }
  static void ExpectCursor(int x, int y) {
    EXPECT_EQ(console::WhereX(), x);
    EXPECT_EQ(console::WhereY(), y);
  }
};

// Ten of the twelve letters fit on the first row; K and L go to the next and leave the cursor in
// column 3. Cells after them keep their dots, as wrapping clears nothing.
TEST_F(ConsoleOutputTest, WrapsAtTheRightEdge) {
  console::Write("ABCDEFGHIJKL");
  EXPECT_EQ(Row(6), ".ABCDEFGHIJ.");
  EXPECT_EQ(Row(7), ".KL.........");
  EXPECT_EQ(testsupport::EmulatedScreen().Attrs(6, 11, 20), std::string(10, '\x1F'));
  EXPECT_EQ(testsupport::EmulatedScreen().Attr(10, 6), 0x07);
  ExpectCursor(3, 2);
}

TEST_F(ConsoleOutputTest, ScrollsOnlyTheWindowAndBlanksTheNewRowInTheCurrentAttribute) {
  const std::vector<std::uint8_t> before = Snapshot();
  // The fortieth character wraps past the last row, so the window scrolls at once rather than at
  // the next character, and row 1 is already gone.
  console::Write("1111111111222222222233333333334444444444");  // fills all four rows
  ExpectCursor(1, 4);
  EXPECT_EQ(Row(6), ".2222222222.");
  EXPECT_EQ(Row(9), ".          .");
  EXPECT_EQ(testsupport::EmulatedScreen().Attr(15, 9), 0x1F);
  // The line feed scrolls again but keeps the column, which leaves the cursor in column 2, after
  // the 5.
  console::Write("5\n");
  EXPECT_EQ(Row(6), ".3333333333.");
  EXPECT_EQ(Row(8), ".5         .");
  ExpectCursor(2, 4);
  // Nothing outside the window moved.
  const std::vector<std::uint8_t> after = Snapshot();
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      // Skips the window itself, here in rows and columns counted from 0.
      if (row >= 5 && row <= 8 && col >= 10 && col <= 19) continue;
      const int i = (row * 80 + col) * 2;
      ASSERT_EQ(after[i], before[i]) << col + 1 << "," << row + 1;
      ASSERT_EQ(after[i + 1], before[i + 1]) << col + 1 << "," << row + 1;
    }
  }
}

TEST_F(ConsoleOutputTest, ControlCodesMoveTheCursorAndStoreNothing) {
  struct Case {
    const char* name;
    std::uint8_t x, y;
    std::string text;
    int want_x, want_y;
    int bells;
  };
  const Case cases[] = {
      {"bell", 4, 2, "\a", 4, 2, 1},
      {"backspace", 4, 2, "\b", 3, 2, 0},
      {"backspace at the left edge", 1, 2, "\b\b", 1, 2, 0},
      {"carriage return", 7, 3, "\r", 1, 3, 0},
      {"line feed keeps the column", 7, 3, "\n", 7, 4, 0},
      {"line end", 7, 3, "\r\n", 1, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cleared window gives the snapshot a known start; it must be taken after ClrScr, as the
    // test compares the screen before and after the write alone.
    console::ClrScr();
    console::GotoXY(c.x, c.y);
    const int bells = machine_.display.Bells();
    const std::vector<std::uint8_t> before = Snapshot();
    console::Write(c.text);
    EXPECT_EQ(Snapshot(), before);
    ExpectCursor(c.want_x, c.want_y);
    EXPECT_EQ(machine_.display.Bells() - bells, c.bells);
  }
}

TEST_F(ConsoleOutputTest, LineFeedAtTheBottomScrollsAndWriteLnEndsTheLine) {
  console::ClrScr();
  console::Write("top");
  console::GotoXY(5, 4);
  // The text lands on the bottom row, then the line end scrolls it up to screen row 8 and pushes
  // "top" out of the window.
  console::WriteLn("ab");
  EXPECT_EQ(Row(6), ".          .");
  EXPECT_EQ(Row(8), ".    ab    .");
  ExpectCursor(1, 4);
  // Every byte other than the four control codes is a glyph.
  const char glyphs[] = {0, 1, 9, 27, static_cast<char>(255)};
  // The length is given because the first glyph is a NUL, at which a plain C string would end.
  console::Write(std::string_view(glyphs, sizeof glyphs));
  EXPECT_EQ(testsupport::EmulatedScreen().Text(9, 11, 15), std::string_view(glyphs, sizeof glyphs));
}

TEST_F(ConsoleOutputTest, ClearingUsesTheCurrentAttributeInsideTheWindow) {
  console::GotoXY(4, 2);
  console::ClrEol();
  // Columns 1 to 3 of the window keep their dots, and the cell to the right of the window is not
  // cleared.
  EXPECT_EQ(Row(7), "....       .");
  ExpectCursor(4, 2);
  console::CurrentAttr = 0x4E;
  console::ClrScr();
  ExpectCursor(1, 1);
  for (int row = 6; row <= 9; ++row) {
    EXPECT_EQ(Row(row), ".          .");
    EXPECT_EQ(testsupport::EmulatedScreen().Attrs(row, 11, 20), std::string(10, '\x4E'));
  }
  EXPECT_EQ(testsupport::EmulatedScreen().Text(5, 10, 21), "............");
}

// A key read presents the screen; a key test only asks for a paced one.
TEST_F(ConsoleTest, KeysDeliverTwoCodeKeysAndPresentTheScreenFirst) {
  machine_.keyboard.Type({'q'});
  machine_.keyboard.PressScan(0x48);
  EXPECT_TRUE(console::KeyPressed());
  EXPECT_EQ(machine_.display.Presents(), 0);
  EXPECT_EQ(machine_.display.PacedPresents(), 1);
  EXPECT_EQ(console::ReadKey(), 'q');
  // The key queued by PressScan does not count as waiting here, yet the next two reads deliver it
  // as 0 and then its scan code.
  EXPECT_FALSE(console::KeyPressed());
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_EQ(console::ReadKey(), 0x48);
  // Three reads make three presents: the second half of a two-code key presents too.
  EXPECT_EQ(machine_.display.Presents(), 3);
  EXPECT_EQ(machine_.display.PacedPresents(), 2);
}

TEST_F(ConsoleTest, TonesAndDelaysRunOnTheClockAfterPresenting) {
  console::Sound(820);
  EXPECT_EQ(machine_.display.Presents(), 1);
  // The recorded tone takes its length from the clock that Delay moves on, so NoSound has to come
  // after it.
  console::Delay(80);
  EXPECT_EQ(machine_.display.Presents(), 2);
  console::NoSound();
  const std::vector<pc::test::ToneRecord> tones = {{820, 0, 80}};
  EXPECT_EQ(machine_.speaker.Tones(), tones);
  EXPECT_FALSE(machine_.speaker.Sounding());
}

TEST_F(ConsoleTest, CtrlBreakEndsTheProgramAtTheNextReadTestOrOutput) {
  struct Case {
    const char* name;
    bool pressed_during_wait;
    std::function<void()> op;
  };
  const Case cases[] = {
      {"key read", false, [] { console::ReadKey(); }},
      {"key read, break during the wait", true, [] { console::ReadKey(); }},
      {"key test", false, [] { console::KeyPressed(); }},
      {"text output", false, [] { console::Write("xyz"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(Adapter::kVga);
    console::Window(1, 1, 80, 25);
    console::GotoXY(5, 3);
    machine_.keyboard.Type({'a', 'b'});
    if (c.pressed_during_wait) {
      // With the typed keys discarded, the read finds nothing ready and the break reaches it while
      // it waits.
      machine_.keyboard.Discard();
      machine_.keyboard.PressBreak();
    } else {
      machine_.keyboard.TypeBreak();
    }
    try {
      // The end of the program surfaces as a Halted exception, so the line after this one is
      // reached only if the operation returned.
      c.op();
      ADD_FAILURE() << "the program went on";
    } catch (const pc::test::Halted& h) {
      EXPECT_EQ(h.code, 255);
    }
    // The echo starts at the cursor, column 5. For the output case it also shows that "xyz" was
    // not drawn.
    EXPECT_EQ(testsupport::EmulatedScreen().Text(3, 4, 8), " ^C  ");
    EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 0x0300);  // next line, column 1
    // The typed a and b must be gone as well as the break.
    EXPECT_FALSE(machine_.keyboard.KeyWaiting());
    EXPECT_EQ(machine_.display.FinishText(), "^C\n");
  }
}

}  // namespace
