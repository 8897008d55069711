// The search on the test machine, with a stand-in lookup program (a shell
// script) whose answers are chosen per call.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "labrix/search.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/labrix/labrix_fixture.h"
#include "tests/support/files.h"

namespace labrix_test {
namespace {

using namespace labrix;

namespace fs = std::filesystem;

// Closing tone of a search that runs to its end: six steps, 201 apart, from 600 to 1605. Tests
// compare the whole list of tones with it, so one extra beep fails them.
const std::vector<unsigned> kRising = {600, 801, 1002, 1203, 1404, 1605};

// Six banner lines, then an answer by the first word.
constexpr const char* kLookup = R"sh(b() { printf 'banner line\r\n'; }
b; b; b; b; b; b
case "$1" in
  K0AAA|N0CALL) printf ' %s  E  (00)  00000\r\nADA ABERNATHY\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n' "$1" ;;
  NOTF*) printf 'call:  %s  not found\r\n' "$1" ;;
  NODB) printf '*** Could not find Quorbit file\r\n' ;;
  null) printf 'improper format! format is AANAAA\r\n' ;;
  SHORT) ;;
  EMPTY) printf ' EMPTY  E  (  )  \r\n      \r\n\r\n,   \r\n' ;;
  LONG) printf 'x\r\n%s\r\n%s\r\n%s\r\nline 11\r\n' 1234567890123456789012345678901234567890 b c ;;
  WHERE) p=$(pwd); printf 'x\r\n%s\r\n\r\n\r\n' "${p##*/}" ;;
  *) printf 'found\r\n%s\r\n%s\r\n%s\r\n' "$1" "$2" "$3" ;;
esac
)sh";

class SearchTest : public LabrixTest {
 protected:
  // The label file starts empty on purpose: one with data makes the search stop for a question,
  // and every test would need a key ready for it.
  void SetUp() override {
    LabrixTest::SetUp();
    fs::create_directory(dir + "/disc");
    MakeLookup("bin", kLookup);
    WriteFile("LABRIX.LBL", "");
    screen::SetupScreen();
    // A search can leave 'A' in this global, so each test starts from a known key.
    LastKey = 'S';
  }
  // Fills the table from index 1 and sets CallCount to match. The first of a pair is the word the
  // lookup program gets: "SHORT" paired with "QQ1/SHORT" reaches the script's SHORT answer.
  // Entries beyond the new count keep what they held.
  void Calls(const std::vector<std::pair<std::string, std::string>>& calls) {
    CallCount = static_cast<std::int16_t>(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      CallTable[i + 1].Call = dos::Text<6>(calls[i].first.data(), calls[i].first.size());
      CallTable[i + 1].FullCall = dos::Text<16>(calls[i].second.data(), calls[i].second.size());
    }
  }
  // One label as the search appends it: heading, three lines and two empty ones, each ended by CR
  // LF. With the script's address that is 13 + 15 + 12 + 22 + 4 = 66 bytes for N0CALL.
  static std::string Block(const std::string& heading, const std::string& a, const std::string& b,
                           const std::string& c) {
    return heading + "\r\n" + a + "\r\n" + b + "\r\n" + c + "\r\n\r\n\r\n";
  }
  static std::string Default(const std::string& full) { return std::string("\x0E* ") + full + " *"; }
  // The search window's interior row `row` (36 columns) on `s`.
  static std::string Row(const Shot& s, int row) { return s.Text(8 + row, 22, 57); }
  // The text must not exceed the window's 36 columns: 36 - size would wrap and the string
  // constructor would throw.
  static std::string Pad(const std::string& t) { return t + std::string(36 - t.size(), ' '); }
  std::string SearchRow(int row) const {
    return Row(LastShot([](const Shot& s) {
                 return s.Text(8, 30, 48) == " Searching CDROM " || s.Text(8, 31, 47) == " Searching CDROM ";
               }),
               row);
  }
};

TEST_F(SearchTest, EachAnswerOfTheLookupProgram) {
  // SHORT prints nothing after the banner, and EMPTY only blank address lines with a lone comma.
  // LONG sends a name of 40 characters, which the label cuts to 31, and an eleventh line that goes
  // unused. WHERE prints the last part of its working directory.
  Calls({{"K0AAA", "K0AAA"},
         {"NOTF1", "NOTF1"},
         {"NODB", "NODB"},
         {"", ""},
         {"SHORT", "QQ1/SHORT"},
         {"EMPTY", "EMPTY"},
         {"LONG", "LONG"},
         {"WHERE", "WHERE"}});
  // Run gives -1 when the search returns to its caller; the tests where an I/O error ends the
  // program expect 1.
  EXPECT_EQ(Run(SearchCdrom), -1);
  // No block for an improper format (an empty call: the lookup sees null
  // first), an answer without its address lines, or an empty entry.
  EXPECT_EQ(ReadFile("LABRIX.LBL"),
            Block(Default("K0AAA"), "ADA ABERNATHY", "1 MAPLE ST", "SPRINGDALE, OH 00000") +
                Block(Default("LONG"), "1234567890123456789012345678901", "b", "c") +
                Block(Default("WHERE"), "disc", "", ""));  // the lookup ran in the disc's folder
  EXPECT_TRUE(Exists("temp.dat"));
  EXPECT_EQ(fs::current_path(), fs::path(dir));
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(screen::WindowTop, nullptr);
  EXPECT_EQ(Tones(), kRising);
  const std::vector<unsigned> delays = machine.clock.Delays();
  // The waits end with one of 600 and then six of 50, as many as the closing tone has steps. The
  // iterator arithmetic needs at least seven recorded waits.
  EXPECT_EQ(std::vector<unsigned>(delays.end() - 7, delays.end()),
            (std::vector<unsigned>{600, 50, 50, 50, 50, 50, 50}));
}

TEST_F(SearchTest, HeadingsInBothStylesByteForByte) {
  EXPECT_EQ(std::string(LabelHeading("N0CALL").Data()), "\x0E* N0CALL *");
  Calls({{"N0CALL", "N0CALL"}});
  EXPECT_EQ(Run(SearchCdrom), -1);
  // The second run uses the other heading style and appends to the first run's file, so both
  // headings can be checked in one file.
  LabelStyle = "1";
  machine.keyboard.Press('x');  // the label file now holds data
  EXPECT_EQ(Run(SearchCdrom), -1);
  const std::string file = ReadFile("LABRIX.LBL");
  EXPECT_EQ(file.substr(0, 13), "\x0E\x2A\x20\x4E\x30\x43\x41\x4C\x4C\x20\x2A\x0D\x0A");
  // The first block is 66 bytes long, so the second heading starts at offset 66. It takes 16 bytes
  // against 13, which is the + 3 in the size below.
  EXPECT_EQ(file.substr(66, 16), "\x2A\x20\x2A\x20\x4E\x30\x43\x41\x4C\x4C\x20\x2A\x20\x2A\x0D\x0A");
  EXPECT_EQ(file.size(), 2 * (13 + 15 + 12 + 22 + 4) + 3);
}

TEST_F(SearchTest, TheScreenPictureOfAFoundAndANotFoundCall) {
  Calls({{"N0CALL", "N0CALL"}, {"NOTF1", "NOTF1"}});
  EXPECT_EQ(Run(SearchCdrom), -1);
  // Before the second lookup: the found call's seven rows.
  const Shot& first = LastShot([](const Shot& s) { return Row(s, 1) == Pad("        Searching for: N0CALL"); });
  // The window shows the heading as "* * N0CALL * *" even in the default style, where the file
  // gets the form that begins with byte 0x0E.
  const char* rows[] = {"        Searching for: N0CALL",
                        "",
                        "  * * N0CALL * *",
                        "  ADA ABERNATHY",
                        "  1 MAPLE ST",
                        "  SPRINGDALE, OH 00000",
                        "",
                        "",
                        ""};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Row(first, i + 1), Pad(rows[i])) << i;
  // At the end: the not-found call's two rows and the closing empty line
  // have scrolled the window by two rows.
  const Shot& s = LastShot([](const Shot& s) { return s.Text(8, 31, 47) == " Searching CDROM "; });
  // Row i + 1 now holds what was row i + 3: the heading, the three address lines and the empty row
  // after them.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(s, i + 1), Pad(rows[i + 2])) << i;
  EXPECT_EQ(Row(s, 6), Pad("        Searching for: NOTF1"));
  for (int i = 7; i <= 9; ++i) EXPECT_EQ(Row(s, i), Pad("")) << i;
  EXPECT_EQ(s.Attrs(9, 22, 57), std::string(36, '\x1F'));
  EXPECT_EQ(s.Text(25), std::string(24, ' ') + "Press Esc to abort searching." + std::string(27, ' '));
}

// A call that gets no label shows as a call not found: its searching line
// and an empty line, whatever the lookup answered.
TEST_F(SearchTest, AnAnswerWithoutAnAddressShowsAsACallNotFound) {
  const char* found[] = {"  * * N0CALL * *", "  ADA ABERNATHY", "  1 MAPLE ST", "  SPRINGDALE, OH 00000", ""};
  // Four answers that give no label: not found, improper format, nothing after the banner, and
  // blank address lines.
  for (const std::string call : {"NOTF1", "", "SHORT", "EMPTY"}) {
    SCOPED_TRACE(call);
    Calls({{"N0CALL", "N0CALL"}, {call, call}});
    EXPECT_EQ(Run(SearchCdrom), -1);
    const Shot& s = LastShot([](const Shot& s) { return s.Text(8, 31, 47) == " Searching CDROM "; });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(s, i + 1), Pad(found[i])) << i;
    EXPECT_EQ(Row(s, 6), Pad("        Searching for: " + call));
    for (int i = 7; i <= 9; ++i) EXPECT_EQ(Row(s, i), Pad("")) << i;
    EXPECT_EQ(ReadFile("LABRIX.LBL"), Block(Default("N0CALL"), "ADA ABERNATHY", "1 MAPLE ST", "SPRINGDALE, OH 00000"));
    // Without this the next pass would find data in the file and ask its question with no key
    // queued.
    WriteFile("LABRIX.LBL", "");
  }
}

TEST_F(SearchTest, ALabelFileWithDataAsksFirst) {
  const std::string old = Block(Default("W0OLD"), "a", "b", "c");
  Calls({{"K0AAA", "K0AAA"}});
  // Either case of A aborts. Any other key goes on, and here Esc (27) is just another key.
  for (std::uint8_t answer : {std::uint8_t{'a'}, std::uint8_t{'A'}, std::uint8_t{'x'}, std::uint8_t{27}}) {
    SCOPED_TRACE(answer);
    WriteFile("LABRIX.LBL", old);
    // Removed so that finding it after the run proves a lookup made in this pass.
    fs::remove(dir + "/temp.dat");
    display.shots.clear();
    // Tones() keeps growing over the passes, so the tones of this pass are those after the count
    // taken here.
    const std::size_t tones = Tones().size();
    LastKey = 'S';
    machine.keyboard.Press(answer);
    EXPECT_EQ(Run(SearchCdrom), -1);
    const Shot& ask = LastShot([](const Shot& s) { return s.Text(8, 31, 47) == " Add more data?? "; });
    EXPECT_EQ(ask.Text(9, 22, 57), "LABRIX.LBL contains data.           ");
    EXPECT_EQ(ask.Text(10, 22, 57), "(A)bort or any key to Continue      ");
    EXPECT_EQ(ask.Text(11, 22, 57), std::string(36, ' '));
    EXPECT_EQ(ask.Attrs(9, 22, 57), std::string(36, '\x1E'));
    EXPECT_EQ(ask.Text(25, 26, 52), "Press A to abort searching.");
    const std::vector<unsigned> all = Tones();
    const std::vector<unsigned> heard(all.begin() + static_cast<long>(tones), all.end());
    EXPECT_EQ(heard.front(), 820u);  // the beep before the question
    EXPECT_FALSE(StopFlag);
    EXPECT_EQ(screen::WindowTop, nullptr);
    if (answer == 'a' || answer == 'A') {
      EXPECT_EQ(ReadFile("LABRIX.LBL"), old);
      EXPECT_FALSE(Exists("temp.dat"));  // no lookup was made
      EXPECT_EQ(heard.size(), 1u);       // and no closing tone
    } else {
      EXPECT_EQ(ReadFile("LABRIX.LBL"),
                old + Block(Default("K0AAA"), "ADA ABERNATHY", "1 MAPLE ST", "SPRINGDALE, OH 00000"));
      EXPECT_EQ(heard.size(), 7u);
    }
  }
}

TEST_F(SearchTest, ASecondRunAppendsAgain) {
  Calls({{"K0AAA", "K0AAA"}, {"NOTF1", "NOTF1"}});
  // The first run finds an empty file and asks nothing, so this key waits for the question of the
  // second run.
  machine.keyboard.Press('x');
  EXPECT_EQ(Run(SearchCdrom), -1);
  EXPECT_EQ(Run(SearchCdrom), -1);
  const std::string block = Block(Default("K0AAA"), "ADA ABERNATHY", "1 MAPLE ST", "SPRINGDALE, OH 00000");
  EXPECT_EQ(ReadFile("LABRIX.LBL"), block + block);
}

// The table is left empty. The search still opens its window and plays the closing tone, but the
// absent temp.dat shows that no lookup was started.
TEST_F(SearchTest, AnEmptyTableLooksNothingUp) {
  EXPECT_EQ(Run(SearchCdrom), -1);
  EXPECT_FALSE(Exists("temp.dat"));
  const Shot& s = LastShot([](const Shot& s) { return s.Text(8, 31, 47) == " Searching CDROM "; });
  EXPECT_EQ(Row(s, 1), Pad(""));
  EXPECT_EQ(Tones(), kRising);
}

TEST_F(SearchTest, EscThenAStopsBeforeTheNextLookup) {
  Calls({{"K0AAA", "K0AAA"}, {"N0CALL", "N0CALL"}, {"K0AAA", "K0AAA"}});
  machine.keyboard.TypeAtPoll(2, 27);  // during the second step
  // Answers the question that Esc brings up. Lower case is enough, and LastKey still ends as 'A'.
  machine.keyboard.Press('a');
  EXPECT_EQ(Run(SearchCdrom), -1);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), Block(Default("K0AAA"), "ADA ABERNATHY", "1 MAPLE ST", "SPRINGDALE, OH 00000"));
  const Shot& s = LastShot([](const Shot& s) { return s.Text(8, 31, 47) == " Searching CDROM "; });
  // The question stands in the row where the second call's searching line would be, so the stop
  // comes before that call is begun.
  EXPECT_EQ(Row(s, 6), Pad("(A)bort or any key to Continue"));
  EXPECT_EQ(Row(s, 7), Pad("Aborted by operator."));
  EXPECT_EQ(Row(s, 8), Pad(""));
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(LastKey, 'A');
  // The beep and the falling tone of the abort, no closing tone.
  EXPECT_EQ(Tones(), (std::vector<unsigned>{820, 1600, 1399, 1198, 997, 796, 595}));
  EXPECT_EQ(machine.clock.Delays().back(), 600u);
}

TEST_F(SearchTest, EscThenAnotherKeyGoesOn) {
  Calls({{"K0AAA", "K0AAA"}, {"NOTF1", "NOTF1"}, {"K0AAA", "K0AAA"}});
  machine.keyboard.TypeAtPoll(2, 27);
  machine.keyboard.Press('x');
  EXPECT_EQ(Run(SearchCdrom), -1);
  const std::string block = Block(Default("K0AAA"), "ADA ABERNATHY", "1 MAPLE ST", "SPRINGDALE, OH 00000");
  EXPECT_EQ(ReadFile("LABRIX.LBL"), block + block);
  EXPECT_EQ(Tones(), (std::vector<unsigned>{820, 600, 801, 1002, 1203, 1404, 1605}));
}

TEST_F(SearchTest, AnUpperCaseATypedWithoutEscSilencesTheClosingTone) {
  Calls({{"K0AAA", "K0AAA"}, {"K0AAA", "K0AAA"}});
  machine.keyboard.TypeAtPoll(2, 'A');
  EXPECT_EQ(Run(SearchCdrom), -1);
  // A K0AAA block is 12 + 15 + 12 + 22 + 4 = 65 bytes, so two blocks mean that both calls were
  // handled.
  EXPECT_EQ(ReadFile("LABRIX.LBL").size(), 2 * 65u);  // it aborts nothing
  EXPECT_TRUE(Tones().empty());
}

TEST_F(SearchTest, ADriveThatDoesNotExistEndsTheProgram) {
  CdromDrive = "G:";
  Calls({{"K0AAA", "K0AAA"}});
  EXPECT_EQ(Run(SearchCdrom), 1);
  EXPECT_EQ(LastShot().Text(1, 1, 43), "I/O ERROR attempting to open TEMP.DAT file.");
  EXPECT_EQ(display.finish_text, "I/O ERROR attempting to open TEMP.DAT file.\n");
  // The same falling tone as in the operator's abort, but without the 820 beep, since no question
  // was asked.
  EXPECT_EQ(Tones(), (std::vector<unsigned>{1600, 1399, 1198, 997, 796, 595}));
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
}

TEST_F(SearchTest, ALookupProgramRemovedBeforeTheSearchEndsTheProgram) {
  Calls({{"K0AAA", "K0AAA"}, {"K0AAA", "K0AAA"}});
  // Gives the search an old capture file to find. It must report the failed lookup instead of
  // reading this.
  WriteFile("temp.dat", "a stale answer\r\n");
  fs::remove(dir + "/bin/qlook");
  EXPECT_EQ(Run(SearchCdrom), 1);
  EXPECT_EQ(display.finish_text, "I/O ERROR attempting to open TEMP.DAT file.\n");
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
}

TEST_F(SearchTest, AnAnswerThatCouldNotBeWrittenIsNeverReadFromAStaleCaptureFile) {
  // A start directory so deep that the capture file's full name no longer
  // fits a path: the lookup cannot be given its output file, while the old
  // answer can still be opened by its short name.
  std::string deep = dir;
  std::string rel;
  // Each pass adds a slash and at most 200 characters, within the usual limit of 255 for one name,
  // until the path is exactly 4090 long. With "/temp.dat" it comes to 4099, over Linux's PATH_MAX
  // of 4096, while the directory itself still fits.
  while (deep.size() < 4090) {
    const std::string part(std::min<std::size_t>(200, 4090 - deep.size() - 1), 'd');
    deep += "/" + part;
    rel += (rel.empty() ? "" : "/") + part;
  }
  fs::create_directories(deep);
  fs::current_path(deep);
  StartDir = deep.c_str();
  // From here on files are named relative to the current directory, because their full names would
  // not fit either.
  fs::create_directory("disc");
  testsupport::WriteFile("LABRIX.LBL", "");
  testsupport::WriteFile("temp.dat", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n K0OLD\r\nname\r\nstreet\r\ncity\r\n");
  Calls({{"K0AAA", "K0AAA"}});
  EXPECT_EQ(Run(SearchCdrom), 1);
  EXPECT_EQ(display.finish_text, "I/O ERROR attempting to open TEMP.DAT file.\n");
  EXPECT_EQ(testsupport::ReadFile("LABRIX.LBL"), "");
  fs::remove("LABRIX.LBL");
  fs::remove("temp.dat");
  // The deep directory must not be the current one when it is deleted. The first 200 characters of
  // `rel` are its first component, so removing that takes the whole chain.
  fs::current_path(dir);
  fs::remove_all(dir + "/" + rel.substr(0, 200));
}

TEST_F(SearchTest, ALabelFileThatCannotBeAppendedToEndsTheProgram) {
  Calls({{"K0AAA", "K0AAA"}});
  fs::remove(dir + "/LABRIX.LBL");
  // A directory in the label file's place makes the open for appending fail whatever rights the
  // user has, root included.
  fs::create_directory(dir + "/LABRIX.LBL");
  EXPECT_EQ(Run(SearchCdrom), 1);
  EXPECT_EQ(display.finish_text, "I/O ERROR attempting append to LABRIX.LBL file.\n");
}

// A device is no label file: nothing is written to it.
TEST_F(SearchTest, ALabelFileThatIsADeviceCannotBeAppendedTo) {
  Calls({{"K0AAA", "K0AAA"}});
  fs::remove(dir + "/LABRIX.LBL");
  // /dev/full can be opened for writing, but every write to it fails for lack of space.
  fs::create_symlink("/dev/full", dir + "/LABRIX.LBL");
  EXPECT_EQ(Run(SearchCdrom), 1);
  EXPECT_NE(display.finish_text.find("I/O ERROR attempting append to LABRIX.LBL file."), std::string::npos)
      << display.finish_text;
}

// A lookup that leaves a symbolic link as the capture file: the link is the
// capture file's failure, never read through, so no label carries what it
// names.
TEST_F(SearchTest, ACaptureFileLeftAsALinkIsNeverReadThrough) {
  const std::string answer = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n K0AAA\r\nsecret line\r\nstreet\r\ncity\r\n";
  WriteFile("elsewhere", answer);
  // The script runs in `disc`, so ../temp.dat is the capture file in the start directory. The
  // link's target is resolved from the link's own folder and so names the file written above.
  MakeLookup("bin", "/bin/rm -f ../temp.dat && /bin/ln -s elsewhere ../temp.dat\n");
  Calls({{"K0AAA", "K0AAA"}});
  EXPECT_EQ(Run(SearchCdrom), 1);
  EXPECT_EQ(display.finish_text, "I/O ERROR attempting to open TEMP.DAT file.\n");
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
  EXPECT_EQ(ReadFile("elsewhere"), answer);
}

TEST_F(SearchTest, TheAnswerReadIsTheOneJustWrittenWhateverTheCaseOfOldFiles) {
  Calls({{"NOTF1", "NOTF1"}});
  const std::string stale = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n K0OLD\r\nname\r\nstreet\r\ncity\r\n";
  // Old answers under both spellings, each complete enough for a label. The call is not found, so
  // a label could only come from one of them.
  WriteFile("TEMP.DAT", stale);
  WriteFile("temp.dat", stale);
  EXPECT_EQ(Run(SearchCdrom), -1);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
}

TEST_F(SearchTest, TheRootAsStartDirectory) {
  // An empty StartDir stands for the root, which gives "/temp.dat" with a single slash.
  StartDir.Clear();
  EXPECT_EQ(std::string(CapturePath().Data()), "/temp.dat");
  EXPECT_TRUE(ToStartDir());
  EXPECT_EQ(fs::current_path(), fs::path("/"));
  StartDir = "/home/op";
  EXPECT_EQ(std::string(CapturePath().Data()), "/home/op/temp.dat");
}

// Files under `root` with their contents.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Directories are entered with empty contents, so a new empty folder changes the map too.
    files[e.path().string()] = e.is_regular_file() ? testsupport::ReadFile(e.path()) : "";
  }
  return files;
}

TEST_F(SearchTest, CallsReachTheLookupProgramOnlyAsLiteralWords) {
  // Characters a shell would act on: ">x" would create a file, "|z" would start a program, "*"
  // would turn into file names.
  const std::vector<std::string> calls = {"a b", ">x",  "<y",  "|z",    "&w",   ";v",
                                          "$u",  "`t`", "'s'", "\"r\"", "a\tb", "*"};
  std::vector<std::pair<std::string, std::string>> table;
  for (const std::string& c : calls) table.push_back({c, c});
  Calls(table);
  WriteFile("temp.dat", "");
  const auto before = Tree(dir);
  EXPECT_EQ(Run(SearchCdrom), -1);
  std::string expected;
  // The blank parts this call into two words, and the word "null" follows those of the call, so
  // the script prints a, b, null. An unparted call prints itself, null and an empty third line.
  expected += Block(Default("a b"), "a", "b", "null");
  for (std::size_t i = 1; i < calls.size(); ++i) {
    if (calls[i] == "a\tb") {
      expected += Block(Default(calls[i]), "a\tb", "null", "");  // only blanks part words
    } else {
      expected += Block(Default(calls[i]), calls[i], "null", "");
    }
  }
  EXPECT_EQ(ReadFile("LABRIX.LBL"), expected);
  // Apart from the label file and the capture file, names and contents must be as before, so a
  // redirection that took effect would show as a new file.
  auto after = Tree(dir);
  after.erase(dir + "/LABRIX.LBL");
  after.erase(dir + "/temp.dat");
  auto unchanged = before;
  unchanged.erase(dir + "/LABRIX.LBL");
  unchanged.erase(dir + "/temp.dat");
  EXPECT_EQ(after, unchanged);
}

}  // namespace
}  // namespace labrix_test
