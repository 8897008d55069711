// The real labrix in a pseudo-terminal: start-up, the menu, C, L, unknown
// keys, Q, the start-up failures, bad call lists and the label file's lock.
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/labrix/e2e_fixture.h"

namespace labrix_e2e {
namespace {

// The tests run the program as a process of its own and judge it by screen cells, exit code and
// the files it leaves; columns and rows count from 1. Start runs it directly, so WaitExit gives
// its own exit code. StartChecked puts a shell in between to compare the terminal's settings, and
// the program's code then comes from CheckedExitCode. The start-up failures that show a window
// wait for its key prompt before a key is typed, then look at the exit code and at the first row
// of the last screen.
constexpr const char* kCalls = "1$K0AAA$x\r\n2$N0AAA$y\r\n3$K9ZZZ$z\r\n";

// `n` must not be negative: the cast would turn it into an enormous length.
std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST_F(E2eTest, ReadingMenuCountLinefeedUnknownKeysAndQuit) {
  WriteFile("TOLV.LBL", kCalls);
  // A leftover answer file is planted so that its absence after the exit shows the program removed
  // it.
  WriteFile("TEMP.DAT", "an old answer\r\n");
  Pty t;
  Start(t, {"disc"});
  // K9ZZZ is the last call of the list, so once it is shown the two lines before it can be checked
  // without another wait.
  ASSERT_TRUE(t.WaitForText("Found K9ZZZ")) << t.Screen();
  EXPECT_EQ(t.Text(3, 3, 20), "╔ Reading TOLV.LBL ╗");
  EXPECT_EQ(t.Text(4, 4, 18), "Found K0AAA       ");
  EXPECT_EQ(t.Text(4, 5, 18), "Found N0AAA       ");
  WaitMenu(t);

  // The menu and the fixed screen in their colours.
  EXPECT_EQ(t.Text(27, 7, 26), "╔══════ Main Menu ═══════╗");
  EXPECT_EQ(t.Text(28, 8, 24), "(C)ount # to search     ");
  EXPECT_EQ(t.Text(28, 13, 24), "(Q)uit program          ");
  // Each row is a cell and its expected colours. In "(C)ount", cells 28 and 30 are the brackets in
  // 14 and cell 31 is the "o" in 15, so the change of colour right after the bracketed key is
  // pinned.
  const struct {
    int col, row, fg, bg;
  } colours[] = {{28, 8, 14, 1}, {30, 8, 14, 1}, {31, 8, 15, 1}, {28, 13, 14, 1}, {33, 13, 15, 1},
                 {27, 7, 11, 0}, {35, 7, 10, 1}, {1, 2, 11, 0},  {2, 1, 4, 7},    {27, 25, 1, 7}};
  for (const auto& c : colours) {
    EXPECT_EQ(t.At(c.col, c.row).fg, c.fg) << c.col << "," << c.row;
    EXPECT_EQ(t.At(c.col, c.row).bg, c.bg) << c.col << "," << c.row;
  }
  EXPECT_EQ(t.At(1, 2).ch, "▒");

  Type(t, "c");
  ASSERT_TRUE(t.WaitForText(" 3 Calls to look up.")) << t.Screen();
  WaitMenu(t);
  ASSERT_TRUE(t.WaitUntil([&] { return t.Text(28, 8, 3) == "(C)"; })) << "[" << t.Text(28, 8, 3) << "]";
  Type(t, "L");
  ASSERT_TRUE(t.WaitUntil([&] { return ReadFile("printer.out").size() >= 2; }));
  Type(t, "x");
  // F1 arrives as the three bytes ESC O P and must count as one unknown key. Taken apart, its P
  // would reach the menu as the print command and the number of beeps would change.
  Type(t, "\033OP");  // F1
  Type(t, "q");
  ASSERT_TRUE(t.WaitForText("Thank You for using LABRIX!")) << t.Screen();
  EXPECT_EQ(t.Row(25), Blank(80));
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(ReadFile("printer.out"), "\r\n");
  EXPECT_FALSE(Exists("TEMP.DAT"));
  EXPECT_TRUE(Exists("LABRIX.LBL"));

  // Beeps after reading the list, for C, for x and for F1; then the two glides.
  const auto runs = SoundRuns();
  // Runs are split at silence, so the two glides, with no gap between them, count as one: four
  // beeps and one glide run make five. L and q add none.
  ASSERT_EQ(runs.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(runs[i].first, 80, 10) << i;
    EXPECT_NEAR(runs[i].second, 820, 30) << i;
  }
  // Only the length is checked, since a glide has no single frequency.
  EXPECT_NEAR(runs[4].first, 780, 30);
}

TEST_F(E2eTest, NoParameter) {
  WriteFile("TOLV.LBL", kCalls);
  Pty t;
  Start(t, {}, {}, false);
  ASSERT_TRUE(t.WaitForText("Press any key.")) << t.Screen();
  EXPECT_EQ(t.Text(18, 5, 46), "╔══════════════════ ERROR ═══════════════════╗");
  EXPECT_EQ(t.Text(19, 6, 44), "  No CDROM drive parameter passed." + Blank(10));
  EXPECT_EQ(t.Text(19, 9, 44), "  LABRIX G:  (where G: = Your CDROM drive)  ");
  EXPECT_EQ(t.Text(19, 10, 44), "  ^^^^^^ ^^  (minimum required)" + Blank(13));
  EXPECT_EQ(t.Text(32, 25, 14), "Press any key.");
  EXPECT_EQ(t.Text(1, 25, 31), Blank(31));
  EXPECT_EQ(t.Row(4), Blank(80));  // the blank start screen around it
  Type(t, " ");
  // The window closes onto exactly the blank cells it covered, during the
  // falling tone and before the exit screen.
  ASSERT_TRUE(t.WaitUntil([&] { return t.Row(11) == Blank(80) || t.Row(1) != Blank(80); })) << t.Screen();
  // The prompt still on row 25 means the exit screen has not come yet, so the uncovered cells can
  // be checked. Otherwise the checks are skipped, and for the same reason they stop at row 24.
  if (t.Text(32, 25, 14) == "Press any key.") {
    for (int row = 1; row <= 24; ++row) {
      EXPECT_EQ(t.Row(row), Blank(80)) << row;
      EXPECT_EQ(t.At(20, row).bg, 0) << row;
    }
  }
  EXPECT_EQ(t.WaitExit(), 1);
  EXPECT_EQ(t.Row(1).substr(0, 32), "Program Halted with ERROR code 1");
}

TEST_F(E2eTest, NoCallList) {
  Pty t;
  Start(t, {"disc", "N"});
  ASSERT_TRUE(t.WaitUntil([&] { return t.Text(16, 12, 13) == "Press any key"; })) << t.Screen();
  EXPECT_EQ(t.Text(16, 8, 40), "TOLV.LBL not found in current directory.");
  Type(t, "x");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.Row(1).substr(0, 30), "Program halted, exit code (0).");
  // The program gave up before it created the label file.
  EXPECT_FALSE(Exists("LABRIX.LBL"));
}

TEST_F(E2eTest, NoLookupProgram) {
  WriteFile("TOLV.LBL", kCalls);
  RemoveLookup();
  Pty t;
  Start(t, {"disc", "N"});
  ASSERT_TRUE(t.WaitUntil([&] { return t.Text(16, 13, 13) == "Press any key"; })) << t.Screen();
  EXPECT_EQ(t.Text(16, 8, 28), "QLook.EXE not found in PATH.");
  EXPECT_EQ(t.Text(16, 10, 51), "Copy QLook.exe from the CDROM to a dir in your PATH");
  Type(t, "x");
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.Row(1).substr(0, 30), "Program halted, exit code (0).");
}

TEST_F(E2eTest, BadCallListsNeverCrashTheProgram) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string random_bytes(64 * 1024, '\0');
  for (char& c : random_bytes) c = static_cast<char>(rng());
  std::string with_nuls = "1$K0AAA$x\r\n";
  // The explicit length keeps the NULs: the literal holds 22 bytes, while building from the bare
  // literal would stop after "1$N0".
  with_nuls += std::string("1$N0\0AA$x\r\n\0\0\0\r\n1$\0$\r\n", 22);
  const struct {
    const char* name;
    std::string bytes;
  } lists[] = {{"random bytes", random_bytes},
               {"one enormous line", "1$K0AAA$" + std::string(2 * 1024 * 1024, 'x')},
               {"NUL bytes", with_nuls}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    WriteFile("TOLV.LBL", list.bytes);
    Pty t;
    StartChecked(t, {"disc", "N"});
    WaitMenu(t);
    // The limit window of a list that fills the table waits for a key first.
    Type(t, "q");
    // This is the shell's exit, so it is only required to have ended; the program's own code is
    // checked on the next line.
    ASSERT_GE(t.WaitExit(20000), 0);
    EXPECT_EQ(CheckedExitCode(), 0);
    EXPECT_TRUE(TerminalGivenBack());
  }
}

TEST_F(E2eTest, AnUnreadableCallListEndsWithItsMessage) {
  WriteFile("TOLV.LBL", kCalls);
  chmod((dir + "/TOLV.LBL").c_str(), 0);
  Pty t;
  // Run unprivileged because root can open a file whatever its mode, and the open would then
  // succeed.
  StartChecked(t, {"disc", "N"}, true);
  ASSERT_GE(t.WaitExit(15000), 0) << t.Screen();
  EXPECT_EQ(CheckedExitCode(), 1);
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_NE(t.Screen().find("I/O ERROR attempting to open TOLV.LBL file."), std::string::npos) << t.Screen();
}

TEST_F(E2eTest, AReadErrorReportsTheSameLocationOnEveryRun) {
  // /proc/self/mem opens without trouble but a read at its start fails, which gives a read error
  // rather than an open error.
  std::filesystem::create_symlink("/proc/self/mem", dir + "/TOLV.LBL");
  std::string reports[2];
  for (std::string& report : reports) {
    Pty t;
    StartChecked(t, {"disc", "N"});
    ASSERT_GE(t.WaitExit(15000), 0) << t.Screen();
    EXPECT_EQ(CheckedExitCode(), 100);
    EXPECT_TRUE(TerminalGivenBack());
    const std::string screen = t.Screen();
    const std::size_t at = screen.find("Runtime error 100 at ");
    ASSERT_NE(at, std::string::npos) << screen;
    // "Runtime error 100 at " is 21 characters, so 31 takes in nine characters of location and the
    // closing period. The check of the last character below shows that the cut falls where it
    // should.
    report = screen.substr(at, 31);
  }
  // A raw load address would differ between two processes on a system that randomizes addresses,
  // so equal reports need a location that does not depend on it.
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(reports[0].back(), '.');
}

TEST_F(E2eTest, ASecondInstanceInTheSameFolderIsRefused) {
  WriteFile("TOLV.LBL", kCalls);
  Pty first;
  Start(first, {"disc", "N"});
  // The first instance must have reached its menu before the second starts, so that it is the one
  // holding the label file.
  WaitMenu(first);
  Pty second;
  Start(second, {"disc", "N"});
  ASSERT_TRUE(second.WaitUntil([&] { return second.Text(16, 10, 13) == "Press any key"; })) << second.Screen();
  EXPECT_EQ(second.Text(16, 8, 39), "LABRIX.LBL is in use by another LABRIX.");
  Type(second, "x");
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_EQ(second.Row(1).substr(0, 32), "Program Halted with ERROR code 1");
  // The first is ended only after the refusal, and its exit code 0 shows that the second did not
  // disturb it.
  Type(first, "q");
  EXPECT_EQ(first.WaitExit(), 0);
}

}  // namespace
}  // namespace labrix_e2e
