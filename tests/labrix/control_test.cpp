// Start-up, options, the main menu, the shut-down and the ways out, on the
// test machine in a temporary folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dos/printer.h"
#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/labrix/labrix_fixture.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"

namespace labrix_test {
namespace {

using namespace labrix;

// Both melodies are six tones, 201 apart: 1600 - 201 = 1399 and so on down to 595, and 600 up to
// 1605. The tests below pick a picture by its tone count, so `tones == 6` means that one whole
// melody has started and the next one has not.
const std::vector<unsigned> kFalling = {1600, 1399, 1198, 997, 796, 595};
const std::vector<unsigned> kRising = {600, 801, 1002, 1203, 1404, 1605};

// Joins the melodies in the order given. The result is compared with the complete list of tones
// played, so a tone too many or in the wrong order fails the test as well as a missing one.
std::vector<unsigned> Join(std::initializer_list<std::vector<unsigned>> parts) {
  std::vector<unsigned> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A frame row: a corner, `before` edge cells, the title, `after` edge cells, a corner.
std::string FrameRow(char left, int before, const std::string& title, int after, char right, char edge = '\xCD') {
  std::string row(1, left);
  // The two edge counts must add up with the title to the width of the cells compared. For the
  // error window that is 1 + 18 + 7 + 19 + 1 = 46, the columns 18 to 63.
  row.append(static_cast<std::size_t>(before), edge);
  row += title;
  row.append(static_cast<std::size_t>(after), edge);
  row += right;
  return row;
}

std::string Str(const dos::PathText& t) { return std::string(t.Data(), t.Length()); }

// The exit screen: `message` on row 1, every other cell blank, all in 07h.
void ExpectExitScreen(const Shot& s, const std::string& message) {
  // A message longer than 80 characters would make the unsigned count wrap, and the string
  // constructor would throw instead of reporting a mismatch.
  EXPECT_EQ(s.Text(1), message + std::string(80 - message.size(), ' '));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.Text(row), std::string(80, ' ')) << row;
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.Attrs(row), std::string(80, '\x07')) << row;
}

// ---- Options -------------------------------------------------------------

struct OptionCase {
  // The words of the command line after the program's name, and below them the three settings they
  // must lead to; an empty string is an expected result too.
  std::vector<std::string> params;
  std::string drive, style, sound;
};

class Options : public LabrixTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(Options, SetDriveStyleAndSound) {
  const OptionCase& c = GetParam();
  CommandLine(c.params);
  // Both settings start from a value that no case expects, so the cases with an empty result show
  // that ParseOptions clears them and doesn't merely leave them alone.
  LabelStyle = "x";
  SoundSwitch = "x";
  ParseOptions();
  EXPECT_EQ(Str(CdromDrive), c.drive);
  EXPECT_EQ(std::string(LabelStyle.Data()), c.style);
  EXPECT_EQ(std::string(SoundSwitch.Data()), c.sound);
}

// The first word is the drive whatever it says, so a lone "N" does not set the sound. An option
// must be the whole word ("NO" and "-N" do nothing), the later of "n" and "N" wins with its case
// kept, and in the second case the "N" in fifth place is not seen. A drive of 5000 characters is
// cut to 4096.
INSTANTIATE_TEST_SUITE_P(CommandLines, Options,
                         testing::Values(OptionCase{{"G:", "X", "N", "1"}, "G:", "1", "N"},
                                         OptionCase{{"G:", "1", "1", "1", "N"}, "G:", "1", ""},
                                         OptionCase{{"G:", "NO"}, "G:", "", ""}, OptionCase{{"G:", "N1"}, "G:", "", ""},
                                         OptionCase{{"G:", "-N"}, "G:", "", ""}, OptionCase{{"N"}, "N", "", ""},
                                         OptionCase{{"/media/cd", "n", "N"}, "/media/cd", "", "N"},
                                         OptionCase{{"/media/cd", "N", "n"}, "/media/cd", "", "n"},
                                         OptionCase{{std::string(5000, 'd')}, std::string(4096, 'd'), "", ""}),
                         [](const testing::TestParamInfo<OptionCase>& info) {
                           // GoogleTest wants unique names of letters, digits and underscores,
                           // which words such as "/media/cd" are not, so they go through CaseName
                           // together with the case's index.
                           std::string words;
                           for (const std::string& param : info.param.params) words += param + " ";
                           return testsupport::CaseName(info.index, words);
                         });

TEST_F(LabrixTest, StartDirLosesOneTrailingSeparatorAndIsEmptyInTheRoot) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"/", ""}, {"/home/op", "/home/op"}, {"/home/op/", "/home/op"}}) {
    // One separator is taken off the end, so "/" is left with nothing while "/home/op" keeps its
    // last letter.
    StartDir = in.c_str();
    TrimStartDir();
    EXPECT_EQ(Str(StartDir), out) << in;
  }
}

TEST_F(LabrixTest, NoParameterShowsTheErrorOverTheBlankScreenAndEndsWithCode1) {
  CommandLine({});
  // The key is queued before the run, because the wait for it happens inside Run, where the test
  // has no chance to press it.
  machine.keyboard.Press('x');
  const testsupport::Shot before = EmulatedScreen();
  EXPECT_EQ(Run(ParseOptions), 1);

  // The window as the first falling tone starts: over the blank start screen.
  const Shot& window = LastShot([](const Shot& s) { return s.tones == 0; });
  // Text takes the row first and then the columns, while Char, used to find the window's corner,
  // takes the column first: `Char(18, 5)` is the cell where this row begins.
  EXPECT_EQ(window.Text(5, 18, 63), FrameRow('\xC9', 18, " ERROR ", 19, '\xBB'));
  EXPECT_EQ(window.Text(6, 19, 62), "  No CDROM drive parameter passed.          ");
  EXPECT_EQ(window.Text(7, 19, 62), "  Please read .DOC file.                    ");
  EXPECT_EQ(window.Text(8, 19, 62), std::string(44, ' '));
  EXPECT_EQ(window.Text(9, 19, 62), "  LABRIX G:  (where G: = Your CDROM drive)  ");
  EXPECT_EQ(window.Text(10, 19, 62), "  ^^^^^^ ^^  (minimum required)             ");
  EXPECT_EQ(window.Attrs(6, 19, 62), std::string(44, '\x1F'));
  EXPECT_EQ(window.Text(4), before.Text(4));
  EXPECT_EQ(window.Text(25), before.Text(25));

  // Waiting for the key: the status row from column 32.
  const Shot& waiting = LastShot([](const Shot& s) { return s.tones == 6 && s.Char(18, 5) == 0xC9; });
  EXPECT_EQ(waiting.Text(25), std::string(31, ' ') + "Press any key." + std::string(35, ' '));
  EXPECT_EQ(waiting.Attrs(25), std::string(80, '\x71'));

  // The window closed: exactly the blank cells under it came back.
  const Shot& closed = LastShot([](const Shot& s) { return s.tones == 6; });
  // The condition for this picture leaves out the window's corner, so it finds the last picture
  // before the second melody, when the window is already gone. Row 25 is not compared, since the
  // prompt was written there.
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(closed.Text(row), before.Text(row)) << row;
    EXPECT_EQ(closed.Attrs(row), before.Attrs(row)) << row;
  }

  // The first fall belongs to the error window, the second to the way out after the window has
  // closed.
  EXPECT_EQ(Tones(), Join({kFalling, kFalling}));
  ExpectExitScreen(LastShot(), "Program Halted with ERROR code 1");
  EXPECT_EQ(display.finish_text, "Program Halted with ERROR code 1\n");
}

// ---- Start-up checks -----------------------------------------------------

class StartupTest : public LabrixTest {
 protected:
  // The start-up tests begin on the program's own screen. The option tests above use LabrixTest
  // directly, because ParseOptions has to work before SetupScreen has run.
  void SetUp() override {
    LabrixTest::SetUp();
    screen::SetupScreen();
  }
  // The checks window has its top edge on row 6, so check 1 is on row 7. Columns 19 to 61 are the
  // 43 cells that Pad fills.
  std::string CheckRow(const Shot& s, int row) const { return s.Text(6 + row, 19, 61); }
  // The text must fit in 43 characters, or the unsigned count wraps and the constructor throws.
  // The longest expected text adds 18 characters to `dir`, which leaves 25 for the temporary
  // folder's name.
  static std::string Pad(const std::string& t) { return t + std::string(43 - t.size(), ' '); }
};

TEST_F(StartupTest, AllFoundAndTheLabelFileCreated) {
  WriteFile("TOLV.LBL", "");
  MakeLookup("bin", "exit 0\n");
  // Here -1 stands for a function that came back to its caller; a run that ends the program gives
  // its exit code instead, as in the tests with 0 and 1.
  EXPECT_EQ(Run(StartupChecks), -1);
  EXPECT_TRUE(Exists("LABRIX.LBL"));
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
  const Shot& s = LastShot([](const Shot& s) { return s.Char(18, 6) == 0xC9; });
  EXPECT_EQ(s.Text(6, 18, 62), FrameRow('\xC9', 15, " Initilizing ", 15, '\xBB'));
  EXPECT_EQ(CheckRow(s, 1), Pad("Found " + dir + "/TOLV.LBL"));
  EXPECT_EQ(CheckRow(s, 2), Pad("Found " + dir + "/bin/qlook"));
  // The third row stays blank because the label file was not there to be found; it is created by
  // this same run.
  EXPECT_EQ(CheckRow(s, 3), Pad(""));
  EXPECT_EQ(s.Text(25, 32, 44), "Reading data.");
  EXPECT_EQ(machine.clock.Delays(), (std::vector<unsigned>{200, 200, 800}));
  EXPECT_EQ(screen::WindowTop, nullptr);
  EXPECT_TRUE(machine.speaker.Tones().empty());
}

TEST_F(StartupTest, AnExistingLabelFileIsShownAndNamesKeepTheirCaseOnDisk) {
  WriteFile("tolv.lbl", "");
  WriteFile("Labrix.Lbl", "x");
  MakeLookup("bin", "exit 0\n");
  EXPECT_EQ(Run(StartupChecks), -1);
  const Shot& s = LastShot([](const Shot& s) { return s.Char(18, 6) == 0xC9; });
  EXPECT_EQ(CheckRow(s, 1), Pad("Found " + dir + "/tolv.lbl"));
  EXPECT_EQ(CheckRow(s, 2), Pad("Found " + dir + "/bin/qlook"));
  EXPECT_EQ(CheckRow(s, 3), Pad("Found " + dir + "/Labrix.Lbl"));
  // The old labels must survive the start: a file that exists is only shown, not emptied.
  EXPECT_EQ(ReadFile("Labrix.Lbl"), "x");
}

TEST_F(StartupTest, PathsAreShownInTheScreenCharacterSet) {
  const std::string sub = "\xC3\xA9\xE2\x82\xAC";  // é is in the code page, € is not
  std::filesystem::create_directory(dir + "/" + sub);
  // The list is looked for in the current directory, so the test has to move there. The folder's
  // five UTF-8 bytes take two cells on the screen, and the padding is therefore counted on the
  // converted text.
  std::filesystem::current_path(dir + "/" + sub);
  WriteFile(sub + "/TOLV.LBL", "");
  MakeLookup("bin", "exit 0\n");
  EXPECT_EQ(Run(StartupChecks), -1);
  const Shot& s = LastShot([](const Shot& s) { return s.Char(18, 6) == 0xC9; });
  EXPECT_EQ(CheckRow(s, 1), Pad("Found " + dir + "/\x82?/TOLV.LBL"));
}

// One way for the call list to be missing; `make` sets it up in the test's folder after the
// previous case's entry has been removed.
struct MissingCallList {
  const char* name;
  void (*make)(LabrixTest&, const std::string& dir);
};

TEST_F(StartupTest, NoCallListInTheCurrentDirectory) {
  const MissingCallList cases[] = {
      {"missing", [](LabrixTest&, const std::string&) {}},
      {"a directory", [](LabrixTest&, const std::string& d) { std::filesystem::create_directory(d + "/TOLV.LBL"); }},
      {"only on PATH",
       [](LabrixTest&, const std::string& d) { testsupport::WriteFile(d + "/bin/TOLV.LBL", "12$K0TEST$\r\n"); }},
  };
  for (const MissingCallList& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory made by the second case has to go, or the third would meet it instead of a
    // list that is only on PATH.
    std::filesystem::remove_all(dir + "/TOLV.LBL");
    c.make(*this, dir);
    MakeLookup("bin", "exit 0\n");
    // LastShot looks through the pictures kept so far, so a window left from the previous case
    // could satisfy the search. The tones are not cleared, which is why three falls are expected
    // after the loop.
    display.shots.clear();
    machine.keyboard.Press('x');
    screen::SetupScreen();
    EXPECT_EQ(Run(StartupChecks), 0);
    const Shot& s = LastShot([](const Shot& s) { return s.Char(15, 6) == 0xC9; });
    EXPECT_EQ(s.Text(8, 16, 73), "TOLV.LBL not found in current directory." + std::string(18, ' '));
    EXPECT_EQ(s.Text(10, 16, 73), "Please copy TOLV.LBL to the current directory." + std::string(12, ' '));
    EXPECT_EQ(s.Text(12, 16, 28), "Press any key");
    ExpectExitScreen(LastShot(), "Program halted, exit code (0).");
    EXPECT_EQ(display.finish_text, "Program halted, exit code (0).\n");
    EXPECT_FALSE(Exists("LABRIX.LBL"));
  }
  EXPECT_EQ(Tones(), Join({kFalling, kFalling, kFalling}));
}

TEST_F(StartupTest, NoLookupProgramAnywhere) {
  WriteFile("TOLV.LBL", "");
  WriteFile("bin/qlook", "not executable");  // a lookup program must be executable
  machine.keyboard.Press(' ');
  EXPECT_EQ(Run(StartupChecks), 0);
  const Shot& s = LastShot([](const Shot& s) { return s.Char(15, 6) == 0xC9; });
  EXPECT_EQ(s.Text(8, 16, 43), "QLook.EXE not found in PATH.");
  EXPECT_EQ(s.Text(10, 16, 66), "Copy QLook.exe from the CDROM to a dir in your PATH");
  EXPECT_EQ(s.Text(11, 16, 40), "like C:\\DOS subdirectory.");
  EXPECT_EQ(s.Text(13, 16, 28), "Press any key");
  // Under it lies the checks window with the call list's line.
  const Shot& checks = LastShot([](const Shot& s) { return s.Char(18, 6) == 0xC9 && s.Char(15, 6) != 0xC9; });
  EXPECT_EQ(CheckRow(checks, 1), Pad("Found " + dir + "/TOLV.LBL"));
  EXPECT_EQ(Tones(), kFalling);
  // The six waits of 80 go with the six tones of the falling melody; the waits of 200 lie around
  // it.
  EXPECT_EQ(machine.clock.Delays(), (std::vector<unsigned>{200, 80, 80, 80, 80, 80, 80, 200, 200}));
  ExpectExitScreen(LastShot(), "Program halted, exit code (0).");
}

TEST_F(StartupTest, ALabelFileThatCannotBeCreatedEndsWithCode1) {
  WriteFile("TOLV.LBL", "");
  MakeLookup("bin", "exit 0\n");
  std::filesystem::create_directory(dir + "/LABRIX.LBL");  // a directory is never a file
  EXPECT_EQ(Run(StartupChecks), 1);
  // The exit screen first, then the falling tone, then the message.
  const Shot& at_tone = LastShot([](const Shot& s) { return s.tones == 0; });
  ExpectExitScreen(at_tone, "");
  ExpectExitScreen(LastShot(), "I/O ERROR attempting to create LABRIX.LBL file.");
  EXPECT_EQ(Tones(), kFalling);
  EXPECT_EQ(display.finish_text, "I/O ERROR attempting to create LABRIX.LBL file.\n");
}

// ---- The label file's lock -------------------------------------------------

TEST_F(StartupTest, ALabelFileLockedByAnotherInstanceEndsWithCode1) {
  WriteFile("LABRIX.LBL", "");
  // flock ties a lock to the open file description, so a second open conflicts with the program's
  // own even within one process. That lets the test play the other instance, and it must keep
  // `other` open until the run is over.
  const int other = open((dir + "/LABRIX.LBL").c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  machine.keyboard.Press('x');
  EXPECT_EQ(Run(LockLabelFile), 1);
  const Shot& s = LastShot([](const Shot& s) { return s.Char(15, 6) == 0xC9; });
  EXPECT_EQ(s.Text(6, 15, 74).substr(26, 7), " ERROR ");
  EXPECT_EQ(s.Text(8, 16, 54), "LABRIX.LBL is in use by another LABRIX.");
  EXPECT_EQ(s.Text(10, 16, 28), "Press any key");
  EXPECT_EQ(Tones(), kFalling);
  ExpectExitScreen(LastShot(), "Program Halted with ERROR code 1");
  close(other);
}

TEST_F(StartupTest, ALabelFileThatIsAPipeDoesNotHoldTheStart) {
  // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody does
  // here. The alarm's default action ends the process, so a hang shows as a failure, and
  // `alarm(0)` calls it off for the tests that follow.
  ASSERT_EQ(mkfifo((dir + "/LABRIX.LBL").c_str(), 0600), 0);
  alarm(10);  // an open that waits for a writer would hold the test forever
  EXPECT_EQ(Run(LockLabelFile), -1);
  alarm(0);
}

TEST_F(StartupTest, TheLockIsHeldAfterwards) {
  WriteFile("LABRIX.LBL", "");
  EXPECT_EQ(Run(LockLabelFile), -1);
  const int other = open((dir + "/LABRIX.LBL").c_str(), O_RDONLY);
  // The lock lasts only as long as the program's descriptor stays open, so this refusal shows that
  // LockLabelFile does not close it on returning.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

// ---- Main menu -------------------------------------------------------------

TEST_F(StartupTest, MainMenuWithItsColours) {
  ShowMainMenu();
  const testsupport::Shot s = EmulatedScreen();
  EXPECT_EQ(s.Text(7, 27, 52), FrameRow('\xC9', 6, " Main Menu ", 7, '\xBB'));
  EXPECT_EQ(s.Attrs(7, 34, 44), std::string(11, '\x1A'));
  const char* rows[] = {"(C)ount # to search     ", "(D)elete old LABRIX.LBL ", "(L)inefeed printer      ",
                        "(P)rint labels          ", "(S)earch CDROM          ", "(Q)uit program          "};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.Text(8 + i, 28, 51), rows[i]);
    // The three cells of the bracketed key letter have their own colour and the remaining 21 the
    // normal one, 24 cells inside the frame.
    EXPECT_EQ(s.Attrs(8 + i, 28, 51), std::string(3, '\x1E') + std::string(21, '\x1F')) << i;
    EXPECT_EQ(s.Char(27, 8 + i), 0xBA);
  }
  EXPECT_EQ(s.Text(14, 27, 52), FrameRow('\xC8', 24, "", 0, '\xBC'));
  EXPECT_EQ(s.Text(25), std::string(26, ' ') + "Select option to perform." + std::string(29, ' '));
  EXPECT_EQ(s.Attrs(25), std::string(80, '\x71'));
  EXPECT_EQ(console::WhereY(), 6);  // no scrolling: the last line has no line end
}

TEST_F(StartupTest, LineFeedAndUnknownKeysLeaveTheMenuAsItIs) {
  ShowMainMenu();
  const testsupport::Shot menu = EmulatedScreen();
  machine.keyboard.PressText("lL");
  machine.keyboard.PressScan(0x3B);  // F1
  machine.keyboard.PressScan(0x48);  // Up
  machine.keyboard.PressText("x5q");
  EXPECT_EQ(Run(MenuLoop), -1);
  EXPECT_TRUE(StopFlag);
  // Each of "l" and "L" sends one line end to the printer, and the other keys send nothing.
  EXPECT_EQ(ReadFile("printer.out"), "\r\n\r\n");
  EXPECT_EQ(Tones(), (std::vector<unsigned>{820, 820, 820, 820}));  // F1, Up, x, 5
  EXPECT_EQ(EmulatedScreen(), menu);
  // Comparing the kept pictures as well as the last one catches a key that changes the screen for
  // a moment and then restores it.
  for (const Shot& s : display.shots) EXPECT_EQ(s, menu);
}

TEST_F(StartupTest, LowerCaseCountActsAsItsCapital) {
  CallCount = 57;
  ShowMainMenu();
  const testsupport::Shot menu = EmulatedScreen();
  machine.keyboard.PressText("cQ");
  EXPECT_EQ(Run(MenuLoop), -1);
  const Shot& count = LastShot([](const Shot& s) { return s.Text(8, 36, 42) == " Count "; });
  EXPECT_EQ(count.Text(10, 26, 53), " 57 Calls to look up.       ");
  EXPECT_EQ(EmulatedScreen(), menu);
}

// ---- Shut-down -------------------------------------------------------------

TEST_F(StartupTest, QuitErasesTheCaptureFileAndSaysGoodbye) {
  // The second pass has no capture file, so quitting must also work when there is nothing to
  // erase.
  for (bool capture : {true, false}) {
    SCOPED_TRACE(capture);
    if (capture) WriteFile("temp.dat", "old answer\r\n");
    display.shots.clear();
    // Tones add up over both passes, so only those after this count are compared for the pass at
    // hand.
    const std::size_t tones_before = Tones().size();
    ShowMainMenu();
    machine.keyboard.Press('q');
    EXPECT_EQ(Run([] {
                MenuLoop();
                ShutDown();
              }),
              0);
    EXPECT_FALSE(Exists("temp.dat"));
    // The window opens at a random place, so its corner is read back after the run and the rows
    // and columns below are counted from it.
    const int x = screen::DlgX, y = screen::DlgY;
    const Shot& bye = LastShot([&](const Shot& s) { return s.Char(x, y) == 0xC9; });
    EXPECT_EQ(bye.Text(25), std::string(80, ' '));
    EXPECT_EQ(bye.Attrs(25), std::string(80, '\x71'));
    EXPECT_EQ(bye.Text(y + 1, x + 1, x + 29), " Thank You for using LABRIX! ");
    EXPECT_EQ(bye.Text(y + 3, x + 1, x + 29), "     Have a nice day.        ");
    EXPECT_EQ(bye.Attrs(y + 1, x + 1, x + 29), std::string(29, '\x1E'));
    const std::vector<unsigned> tones = Tones();
    EXPECT_EQ(std::vector<unsigned>(tones.begin() + static_cast<long>(tones_before), tones.end()),
              Join({kRising, kFalling}));
    ExpectExitScreen(LastShot(), "");
    EXPECT_EQ(display.finish_text, "");
    screen::SetupScreen();
  }
}

TEST_F(LabrixTest, TheClosingWindowStaysOnTheScreenAtItsRandomPlace) {
  // The place depends on the time of day, which serves as the seed here. Time passes on the test
  // clock while the window is shown, so later calls take `Now()` off to arrive at the intended
  // time again; if that goes below zero, the unsigned value wraps, and adding the elapsed time in
  // 32 bits undoes it.
  auto place = [&](std::uint32_t seed) {
    machine.clock.SetTimeOfDay(seed);
    machine.keyboard.Discard();
    ShowGoodbye();
    return std::pair<int, int>(screen::DlgX, screen::DlgY);
  };
  // A fixed time of day gives a fixed place.
  const std::uint32_t now = 12 * 3600 * 1000;
  const auto first = place(now);
  machine.clock.SetTimeOfDay(now - static_cast<std::uint32_t>(machine.clock.Now()));
  EXPECT_EQ(place(now - static_cast<std::uint32_t>(machine.clock.Now())), first);
  std::set<int> xs, ys;
  // Steps of 28813 ms through the 86400000 ms of a day give 2999 seeds, enough to reach each
  // possible place on both axes.
  for (std::uint32_t seed = 0; seed < 86400000; seed += 28813) {
    const auto [x, y] = place(seed - static_cast<std::uint32_t>(machine.clock.Now()));
    ASSERT_GE(x, 1);
    ASSERT_LE(x + 31 - 1, 79);
    ASSERT_GE(y, 2);
    ASSERT_LE(y + 5 - 1, 23);
    xs.insert(x);
    ys.insert(y);
  }
  // The window is 31 wide and 5 high. From x + 30 <= 79 the column runs from 1 to 49, which is 49
  // values, and from y + 4 <= 23 the row runs from 2 to 19, which is 18. Fewer would mean that
  // some places are never chosen.
  EXPECT_EQ(xs.size(), 49u);
  EXPECT_EQ(ys.size(), 18u);
}

// ---- Unchecked I/O errors --------------------------------------------------

TEST_F(StartupTest, UncheckedErrorsReportTheirOwnPlaces) {
  // The L key on a printer that refuses the line.
  setenv("LABRIX_PRINTER", "/dev/full", 1);
  // The printer is closed and opened again so that the changed LABRIX_PRINTER takes effect. On
  // Linux /dev/full opens normally and refuses each write, so the error comes from the line feed
  // itself.
  dos::printer_testing::ClosePrinter();
  dos::OpenPrinter();
  ShowMainMenu();
  machine.keyboard.Press('L');
  EXPECT_EQ(Run(MenuLoop), 160);
  const std::string printer_report = display.finish_text;
  EXPECT_EQ(printer_report.substr(0, 18), "Runtime error 160 ");
  // The report stands at the cursor, in the menu window.
  std::string menu_text;
  // The six rows are joined without separators, so a report that wraps at the window's edge is
  // still found in one piece. Its closing line end is cut off for the search, as it leaves no
  // character on the screen.
  for (int row = 8; row <= 13; ++row) menu_text += EmulatedScreen().Text(row, 28, 51);
  EXPECT_NE(menu_text.find(printer_report.substr(0, printer_report.size() - 1)), std::string::npos) << menu_text;

  // A call list that cannot be read.
  std::filesystem::create_symlink("/proc/self/mem", dir + "/TOLV.LBL");
  // The link can be opened, but reading at offset 0 of the process's memory fails because nothing
  // is mapped there, so the error arises in the read and not in the open.
  EXPECT_EQ(Run(ReadCallList), 100);
  const std::string read_report = display.finish_text;
  ASSERT_EQ(read_report.size(), printer_report.size());
  EXPECT_EQ(read_report.substr(0, 18), "Runtime error 100 ");
  // The first 18 characters hold the error number, and the part from position 21 on tells the
  // place. It must differ between the two errors, or a report could not be traced to its cause.
  EXPECT_NE(read_report.substr(21), printer_report.substr(21));

  // The same place gives the same location again.
  screen::SetupScreen();
  EXPECT_EQ(Run(ReadCallList), 100);
  EXPECT_EQ(display.finish_text, read_report);
}

}  // namespace
}  // namespace labrix_test
