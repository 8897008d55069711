// Reading TOLV.LBL into the call table, with its windows, and the Count screen.
#include <filesystem>
#include <string>
#include <vector>

#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/labrix/calllist_cases.h"
#include "tests/labrix/labrix_fixture.h"

namespace labrix_test {
namespace {

using namespace labrix;

// Runs ReadCallList on small TOLV.LBL files, and ShowCount on a set CallCount, then checks the
// entries in CallTable, the windows as drawn, and the delays, tones and keys used. The windows are
// closed again when a routine returns, so they are looked up among the recorded shots by the
// corner character 0xC9 at their known place. Shots, delays and tones pile up within a test, so
// the looping tests clear the shots and count the others from a starting size.
std::string S(const dos::Text<6>& t) { return std::string(t.Data(), t.Length()); }
std::string S(const dos::Text<16>& t) { return std::string(t.Data(), t.Length()); }

class ReadCallListTest : public LabrixTest {
 protected:
  void SetUp() override {
    LabrixTest::SetUp();
    screen::SetupScreen();
  }
  // The reading window's interior row `row` (18 columns) as shown before it closed.
  std::string Found(int row) const {
    // Screen row 3 is the top frame, so interior row 1 is screen row 4. The newest matching shot
    // is taken, which has the text of the whole run in it.
    return LastShot([](const Shot& s) { return s.Char(3, 3) == 0xC9; }).Text(3 + row, 4, 21);
  }
  // `t` may have at most 18 characters: the subtraction is unsigned and would wrap to a huge
  // count. "Found " with a six-character call takes 12.
  static std::string Pad(const std::string& t) { return t + std::string(18 - t.size(), ' '); }
  // `n` usable lines, K0AAAA, K0AAAB, ...
  static std::string UsableLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      std::string call = "K0AAAA";
      // The last three letters count in base 26, so the calls stay distinct up to 17576 lines.
      // Index 2047 gives 2047 % 26 = 19 (T), 78 % 26 = 0 (A) and 2047 / 676 = 3 (D), hence K0ADAT.
      call[5] = static_cast<char>('A' + i % 26);
      call[4] = static_cast<char>('A' + i / 26 % 26);
      call[3] = static_cast<char>('A' + i / 676);
      text += "1$" + call + "$x\r\n";
    }
    return text;
  }
};

TEST_F(ReadCallListTest, TheWorkedExamplesFillTheTableInOrder) {
  // Written on DOS (CR LF), on Linux (LF), and mixed: every line end is one.
  const std::vector<std::vector<std::string>> line_ends = {{"\r\n"}, {"\n"}, {"\n", "\r\n", "\r"}};
  for (const std::vector<std::string>& ends : line_ends) {
    SCOPED_TRACE(testing::PrintToString(ends));
    std::string list;
    std::vector<const labrix_cases::LineCase*> expected;
    std::size_t i = 0;
    for (const labrix_cases::LineCase& c : labrix_cases::kLineCases) {
      // The ends are used in turn, so the mixed set closes the first line with LF, the second with
      // CR LF and the third with CR.
      list += std::string(c.line) + ends[i++ % ends.size()];
      if (c.accepted) expected.push_back(&c);
    }
    WriteFile("TOLV.LBL", list);
    display.shots.clear();
    const std::size_t delays = machine.clock.Delays().size();
    EXPECT_EQ(Run(ReadCallList), -1);
    ASSERT_EQ(CallCount, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The table is filled from index 1, while `expected` starts at 0.
      EXPECT_EQ(S(CallTable[i + 1].Call), expected[i]->call) << expected[i]->line;
      EXPECT_EQ(S(CallTable[i + 1].FullCall), expected[i]->full_call) << expected[i]->line;
      EXPECT_EQ(Found(static_cast<int>(i) + 1), Pad("Found " + std::string(expected[i]->call))) << expected[i]->line;
    }
    // The row after the last entry is blank, so the dropped lines printed nothing.
    EXPECT_EQ(Found(static_cast<int>(expected.size()) + 1), Pad(""));
    const Shot& s = LastShot([](const Shot& s) { return s.Char(3, 3) == 0xC9; });
    EXPECT_EQ(s.Text(3, 4, 21), " Reading TOLV.LBL ");
    EXPECT_EQ(s.Text(25, 32, 44), "Reading data.");  // the status row keeps its text
    const std::vector<unsigned> all = machine.clock.Delays();
    EXPECT_EQ(std::vector<unsigned>(all.begin() + static_cast<long>(delays), all.end()), std::vector<unsigned>{1000});
    EXPECT_EQ(screen::WindowTop, nullptr);
    EXPECT_TRUE(machine.speaker.Tones().empty());
  }
}

TEST_F(ReadCallListTest, OnlyTheFirstFortyCharactersOfALineCount) {
  // 36 characters before the first '$': only K0T of the call field is read,
  // no second '$' is seen, and the entry is empty.
  WriteFile("TOLV.LBL",
            std::string(36, '9') + "$K0TEST$rest\r\n" + "1$N0CALL$" + std::string(200, 'x') + "\r\n" + "1$W0AAA$\r\n");
  // A count of 3 also shows that the tail of a long line is skipped: 40 x's read as a line of
  // their own would have no '$' and so be accepted as an empty entry.
  EXPECT_EQ(Run(ReadCallList), -1);
  ASSERT_EQ(CallCount, 3);
  EXPECT_EQ(S(CallTable[1].Call), "");
  EXPECT_EQ(S(CallTable[1].FullCall), "");
  EXPECT_EQ(S(CallTable[2].Call), "N0CALL");
  EXPECT_EQ(S(CallTable[3].Call), "W0AAA");
}

TEST_F(ReadCallListTest, ALoneLineFeedEndsALineAsCrAndCrLfDo) {
  // LF CR is two line ends, with an empty line between them; a CR LF pair
  // split by the 40-character cut still ends one line.
  WriteFile("TOLV.LBL", "1$K0AA$x\n\r1$K0BB$x\r\r\n1$K0CC$" + std::string(40, 'x') +
                            "\r\n1$K0DD$x\n\x1A"
                            "1$K0EE$x\n");
  // The two empty lines add no entry, and byte 1Ah ends the file before K0EE. The literal is split
  // after \x1A because the digit 1 that follows would otherwise be taken into the escape.
  EXPECT_EQ(Run(ReadCallList), -1);
  ASSERT_EQ(CallCount, 4);
  EXPECT_EQ(S(CallTable[1].Call), "K0AA");
  EXPECT_EQ(S(CallTable[2].Call), "K0BB");
  EXPECT_EQ(S(CallTable[3].Call), "K0CC");
  EXPECT_EQ(S(CallTable[4].Call), "K0DD");
}

TEST_F(ReadCallListTest, NulBytesStayAndEndOfFileStopsReading) {
  // The explicit length keeps the bytes after the NUL, where a plain C string would stop. 30 bytes
  // are 11 for the first line, 10 for the second, the 1Ah, and the 8 characters of the K2BB line
  // without its line end.
  WriteFile("TOLV.LBL", std::string("1$K0\0AB$x\r\n1$W1AA$x\r\n\x1A"
                                    "1$K2BB$x\r\n",
                                    30));
  EXPECT_EQ(Run(ReadCallList), -1);
  ASSERT_EQ(CallCount, 2);
  EXPECT_EQ(S(CallTable[1].Call), std::string("K0\0AB", 5));
  EXPECT_EQ(S(CallTable[2].Call), "W1AA");
}

TEST_F(ReadCallListTest, AnEmptyListGivesNoEntryAndNoLimitWindow) {
  WriteFile("TOLV.LBL", "");
  EXPECT_EQ(Run(ReadCallList), -1);
  EXPECT_EQ(CallCount, 0);
  EXPECT_EQ(Found(1), Pad(""));
  EXPECT_EQ(machine.clock.Delays(), std::vector<unsigned>{1000});
}

TEST_F(ReadCallListTest, AFullTableShowsTheLimitWindow) {
  // With 2048 lines the added N9ZZZ line is the first one too many; with 3000 the table is full
  // long before the list ends.
  for (int lines : {2048, 3000}) {
    SCOPED_TRACE(lines);
    WriteFile("TOLV.LBL", UsableLines(lines) + "1$N9ZZZ$x\r\n");
    display.shots.clear();
    const std::size_t delays = machine.clock.Delays().size();
    machine.keyboard.TypeText("typed meanwhile");
    machine.keyboard.Press('k');
    EXPECT_EQ(Run(ReadCallList), -1);
    EXPECT_EQ(CallCount, 2048);
    EXPECT_EQ(S(CallTable[1].Call), "K0AAAA");
    EXPECT_EQ(S(CallTable[2048].Call), "K0ADAT");  // the 2048th usable line
    // The text typed before the run has no k in it, so 'K' shows that the pressed key answered the
    // window, and that it is kept as a capital.
    EXPECT_EQ(LastKey, 'K');
    // Char takes the column first and then the row, while Text and Attrs take the row first.
    const Shot& s = LastShot([](const Shot& s) { return s.Char(16, 3) == 0xC9; });
    EXPECT_EQ(s.Text(3, 33, 47), " Limit of 2048 ");
    const char* rows[] = {"",
                          " The program limit of 2048 has been exceeded.",
                          " The program will continue and process the",
                          " first 2048 labels.",
                          "",
                          " Press any key to continue"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(s.Text(4 + i, 17, 64), rows[i] + std::string(48 - std::string(rows[i]).size(), ' ')) << i;
      EXPECT_EQ(s.Attrs(4 + i, 17, 64), std::string(48, '\x1E')) << i;
    }
    EXPECT_EQ(s.Text(11, 17, 64), std::string(48, ' '));  // the last line end scrolled the interior
    const std::vector<unsigned> all = machine.clock.Delays();
    // The first 1000 is the delay an ordinary read has too; 80 and the second 1000 come with the
    // limit window.
    EXPECT_EQ(std::vector<unsigned>(all.begin() + static_cast<long>(delays), all.end()),
              (std::vector<unsigned>{1000, 80, 1000}));
    EXPECT_EQ(screen::WindowTop, nullptr);
    // Emptied so that the second round cannot pass on entries left by the first.
    for (CallEntry& e : CallTable) e = CallEntry{};
  }
}

TEST_F(ReadCallListTest, AListThatCannotBeOpenedEndsWithCode1) {
  // A directory of that name exists but cannot be read as a file, which makes the open fail.
  std::filesystem::create_directory(dir + "/TOLV.LBL");
  EXPECT_EQ(Run(ReadCallList), 1);
  const Shot& at_tone = LastShot([](const Shot& s) { return s.tones == 0; });
  EXPECT_EQ(at_tone.Text(25, 32, 44), "Reading data.");  // the tone comes before the exit screen
  const Shot& end = LastShot();
  EXPECT_EQ(end.Text(1, 1, 43), "I/O ERROR attempting to open TOLV.LBL file.");
  EXPECT_EQ(end.Text(2), std::string(80, ' '));
  EXPECT_EQ(end.Attrs(1), std::string(80, '\x07'));
  EXPECT_EQ(display.finish_text, "I/O ERROR attempting to open TOLV.LBL file.\n");
  EXPECT_EQ(Tones().size(), 6u);
}

TEST_F(ReadCallListTest, CountShowsTheEntriesForOneSecond) {
  for (int count : {57, 0}) {
    CallCount = static_cast<std::int16_t>(count);
    display.shots.clear();
    const std::size_t tones = Tones().size();
    ShowCount();
    const Shot& s = LastShot([](const Shot& s) { return s.Char(25, 8) == 0xC9; });
    EXPECT_EQ(s.Text(8, 36, 42), " Count ");
    EXPECT_EQ(s.Text(9, 26, 53), std::string(28, ' '));
    const std::string line = std::string(" ") + std::to_string(count) + " Calls to look up.";
    EXPECT_EQ(s.Text(10, 26, 53), line + std::string(28 - line.size(), ' '));
    EXPECT_EQ(Tones().size(), tones + 1);
    EXPECT_EQ(machine.clock.Delays().back(), 1000u);
    EXPECT_EQ(screen::WindowTop, nullptr);
  }
}

}  // namespace
}  // namespace labrix_test
