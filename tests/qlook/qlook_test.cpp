// The real lookup program, run as a child in a disc folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/qlook/disc.h"

namespace {

// Each run starts with these lines, even one whose database does not open. They end without a
// blank line, so what follows brings its own leading line end.
const std::string kBanner =
    "\r\nUnited States Amateur Radio Call Listings\r\n"
    "Name and mailing address of a station by its call sign\r\n\r\n"
    "Calls are keyed AANAAA: up to two letters, a digit, the suffix\r\n";
// Written when nothing usable lies at the database path itself. kNotOpened is for a path file that
// was read but whose target does not open, so the two texts tell which of the two opens failed.
const std::string kNotFound = "\r\n*** Could not find Quorbit file\r\n";
const std::string kNotOpened = "\r\n*** Could not open Quorbit file\r\n";
// It has no line end of its own. Input comes from a pipe and is not echoed, so the line end
// expected after a prompt is the program's own output.
const std::string kPrompt = "\r\ncall?> ";

// Record 0 of the generated disc. A one-letter prefix is padded on the left, and an empty middle
// initial still takes its column, which puts three blanks between ADA and ABERNATHY.
const std::string kStation0 =
    " K0AAA  E  (00)  00000\r\n"
    "ADA   ABERNATHY JR\r\n"
    "1 MAPLE ST\r\n"
    "SPRINGDALE, OH 00000\r\n";
// The last record of the generated disc. With no name suffix, the blank that would go before it
// still ends the name line.
const std::string kStation514999 =
    "WA2YET  N  (99)  77081\r\n"
    "CORA R HOLLOWAY \r\n"
    "6377 RIDGE LN\r\n"
    "CEDAR FALLS, IA 14999\r\n";

// Runs the program with `disc` as its working directory, since it looks for the database relative
// to that. Empty `words` select prompt mode, which reads `input`; otherwise the first word is the
// call.
ChildResult Qlook(const std::string& disc, std::vector<std::string> words, const std::string& input = "") {
  words.insert(words.begin(), QLOOK_PATH);
  return RunChild(words, disc, input);
}

// One lookup in argument mode: the banner, a line end, the result lines.
std::string Answer(const std::string& result) { return kBanner + "\r\n" + result; }

// The banner fills five lines, counting its blank ones, and Answer adds an empty sixth, so the
// result begins on the seventh.
TEST(QlookArgumentTest, WritesTheResultOnLineSeven) {
  struct Case {
    std::vector<std::string> words;
    std::string result;
  };
  // A miss echoes the padded search key, not the word typed: Q3VW becomes " Q3VW  ", and the blank
  // before "not found" makes three in a row. QZ has no digit and gets no padding. Words after the
  // first change nothing.
  const Case cases[] = {
      {{"K0AAA"}, kStation0},
      {{"k0aaa", "null"}, kStation0},
      {{"K0AAA", "null", "more", "words"}, kStation0},
      {{"WA2YET"}, kStation514999},
      {{"WA2YETXYZ"}, kStation514999},  // only three suffix characters are compared
      {{"qr2xyz"}, "call: QR2XYZ  not found\r\n"},
      {{"Q3VW"}, "call:  Q3VW   not found\r\n"},
      {{"QR2ABCDE"}, "call: QR2ABCDE not found\r\n"},
      {{"QZ"}, "call: QZ not found\r\n"},
      {{"Q"}, "call:  Q not found\r\n"},
      {{"QRS2AB"}, "improper format! format is AANAAA\r\n"},
      {{"QRST", "null"}, "improper format! format is AANAAA\r\n"},
      {{" QR2XYZ"}, "improper format! format is AANAAA\r\n"},
  };
  for (const Case& c : cases) {
    ChildResult r = Qlook(GeneratedDisc(), c.words);
    EXPECT_EQ(r.out, Answer(c.result)) << c.words[0];
    // A miss and a malformed call are answers too, so they also end with status 0.
    EXPECT_EQ(r.status, 0) << c.words[0];
    EXPECT_EQ(r.err, "");
  }
}

// The longest key, a digit first and 128 characters after it, comes back
// whole in the longest line the program writes.
TEST(QlookArgumentTest, CutsALongWordTo129Characters) {
  const std::string zs(300, 'Z');
  // The cut applies to the word, before any padding: "0" and 128 Zs make 129 characters, and the
  // two blanks in front bring the key to 131.
  const std::string cases[][2] = {
      {"QR2" + zs, "QR2" + zs.substr(0, 126)},
      {"0" + zs, "  0" + zs.substr(0, 128)},
  };
  for (const auto& [word, key] : cases) {
    ChildResult r = Qlook(GeneratedDisc(), {word});
    EXPECT_EQ(r.out, Answer("call: " + key + " not found\r\n")) << word;
  }
}

TEST(QlookOpenTest, AMissingDatabaseEndsWithStatusOneInBothModes) {
  ScratchDir dir;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"K0AAA", "null"}, std::vector<std::string>{}}) {
    // Argument mode gets the input line as well. In prompt mode it would draw a prompt and an
    // answer if the program went on after the failed open.
    ChildResult r = Qlook(dir.path(), words, "K0AAA\n");
    EXPECT_EQ(r.out, kBanner + kNotFound);
    EXPECT_EQ(r.status, 1);
  }
}

// Entries whose fields show the line formats' blanks, on a disc made from
// a CSV file by mkcalldb.
class QlookCsvDiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows cover a quoted comma, doubled quotes inside a field, and empty middle, suffix, zip,
    // pair and code fields.
    WriteFile(dir_ / "stations.csv",
              "call,first,middle,last,suffix,street,city,state,zip,class,pair,code\r\n"
              "QR3VW,ROSA,M,QUILLFEATHER,III,\"12 HILL RD, APT 4\",ASHTON,VT,05001,A,7B,12345\r\n"
              "Q3VW,OTTO,,VANTERPOOL,,PO BOX 9,NOWHERE,NV,,T,,\r\n"
              "QR2ABC,\"LU \"\"DOC\"\"\",P,ZANE,SR,1 A ST,BERRYVILLE,AR,72616,E,01,99999\r\n");
    // The child runs in "/", so the paths it is given must not depend on the test's own working
    // directory. If the tool fails, the assertion keeps the test body from running.
    ChildResult made = RunChild({MKCALLDB_PATH, dir_.path(), "--csv", dir_ / "stations.csv"}, "/");
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // GoogleTest builds a new fixture for each test, so one test can move or overwrite its disc
  // without touching another's.
  ScratchDir dir_;
};

TEST_F(QlookCsvDiscTest, EntryLinesKeepTheirBlanks) {
  struct Case {
    std::string call;
    std::string result;
  };
  // Empty fields lose their text but not the separators around them: no pair gives "()", and no
  // zip leaves the blank after the state. QR2ABCDE finds QR2ABC because the comparison stops after
  // the third suffix character.
  const Case cases[] = {
      {"q3vw", " Q3VW  T  ()  \r\nOTTO   VANTERPOOL \r\nPO BOX 9\r\nNOWHERE, NV \r\n"},
      {"QR3VW",
       "QR3VW  A  (7B)  12345\r\nROSA M QUILLFEATHER III\r\n12 HILL RD, APT 4\r\n"
       "ASHTON, VT 05001\r\n"},
      {"QR2ABCDE", "QR2ABC  E  (01)  99999\r\nLU \"DOC\" P ZANE SR\r\n1 A ST\r\nBERRYVILLE, AR 72616\r\n"},
      {"K0AAA", "call:  K0AAA  not found\r\n"},
  };
  for (const Case& c : cases) {
    ChildResult r = Qlook(dir_.path(), {c.call, "null"});
    EXPECT_EQ(r.out, Answer(c.result)) << c.call;
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(QlookCsvDiscTest, FollowsAPathFile) {
  // The disc's records move to a folder of their own; the database path
  // then holds only the path to them.
  std::filesystem::create_directories(dir_ / "Copy/CDB0");
  // The name differs in case from the paths below, so the lookups pass only if case is ignored.
  std::filesystem::rename(DiscFile(dir_.path()), dir_ / "Copy/CDB0/QUORBIT.129");
  const std::string found = Answer(
      "QR3VW  A  (7B)  12345\r\nROSA M QUILLFEATHER III\r\n"
      "12 HILL RD, APT 4\r\nASHTON, VT 05001\r\n");
  struct Case {
    std::string head;
    std::string out;
    int status;
  };
  // A drive path is taken from the working directory, with its drive dropped and backslashes as
  // separators; a native absolute path works as it stands. The line end is optional.
  const Case cases[] = {
      {"G:\\copy\\cdb0\\quorbit.129\r\n", found, 0},
      {"G:\\copy\\cdb0\\quorbit.129", found, 0},
      {dir_ / "Copy/CDB0/QUORBIT.129\n", found, 0},
      {"G:\\copy\\cdb1\\quorbit.129\r\n", kBanner + kNotOpened, 1},
  };
  for (const Case& c : cases) {
    WriteFile(DiscFile(dir_.path()), c.head);
    ChildResult r = Qlook(dir_.path(), {"QR3VW", "null"});
    EXPECT_EQ(r.out, c.out) << c.head;
    EXPECT_EQ(r.status, c.status) << c.head;
  }
  // The last case's head, which names the missing cdb1 folder, is still in place, so prompt mode
  // must fail the same way.
  ChildResult r = Qlook(dir_.path(), {}, "QR3VW\n");
  EXPECT_EQ(r.out, kBanner + kNotOpened);  // no prompt either
}

TEST(QlookPromptTest, LooksUpLineAfterLine) {
  struct Case {
    std::string input;
    std::string out;
  };
  const std::string improper = "\r\nimproper format! format is AANAAA\r\n";
  // An empty line ends the session, so the K0AAA after it gets no answer; 0x1A and the end of
  // input end it too. Two blanks pass as a short call without a digit, but three are improper.
  // Only a CR right before the LF is dropped. The rest of an overlong line is thrown away, not
  // read as the next call.
  const Case cases[] = {
      {"k0aaa\r\nqrst\nWA2YET\n\nK0AAA\n",
       kPrompt + "\r\n" + kStation0 + kPrompt + improper + kPrompt + "\r\n" + kStation514999 + kPrompt},
      {"", kPrompt},
      {"K0AAA", kPrompt + "\r\n" + kStation0 + kPrompt},  // a last line without its end
      {"K0AAA\x1AWA2YET\n", kPrompt + "\r\n" + kStation0 + kPrompt},
      {"  \n", kPrompt + "\r\ncall:    not found\r\n" + kPrompt},
      {"   \n", kPrompt + improper + kPrompt},
      {"QR2X\rY\r\n", kPrompt + "\r\ncall: QR2X\rY  not found\r\n" + kPrompt},
      {"QR2" + std::string(200, 'Z') + "\nK0AAA\n",
       kPrompt + "\r\ncall: QR2" + std::string(126, 'Z') + " not found\r\n" + kPrompt + "\r\n" + kStation0 + kPrompt},
  };
  for (const Case& c : cases) {
    ChildResult r = Qlook(GeneratedDisc(), {}, c.input);
    EXPECT_EQ(r.out, kBanner + c.out) << c.input.substr(0, 20);
    EXPECT_EQ(r.status, 0);
  }
}

// Bad databases give a plain answer, never a crash or a hang.
TEST(QlookBadDatabaseTest, AnswersOnAnyRecordFile) {
  std::string disc = ReadFile(DiscFile(GeneratedDisc()));
  // The first 1000 records of a sorted file are still sorted. The search still spans the designed
  // count, so reads past the end must send it downwards for station 0 to be found.
  std::string shorter = disc.substr(0, 1000 * 129);
  std::string unsorted = shorter;
  std::mt19937 random(7);
  for (int i = 0; i < 999; ++i) {
    std::size_t a = random() % 1000, b = random() % 1000;
    // Whole 129-byte records change places, so each stays intact and aligned and only the order is
    // broken. The fixed seed repeats the same shuffle on each run.
    for (std::size_t k = 0; k < 129; ++k) std::swap(unsorted[a * 129 + k], unsorted[b * 129 + k]);
  }
  std::string ragged = shorter + std::string(77, 'x');
  std::string garbage(200000, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  struct Case {
    const char* name;
    std::string bytes;
    // False means only that the result is not checked, not that the station must be missing.
    bool finds_station0;
  };
  // A native path file also begins with a slash, yet status 0 is expected for the single byte "/",
  // so alone it has to count as record data.
  const Case cases[] = {
      {"shorter", shorter, true}, {"ragged end", ragged, true},  {"empty", "", false},
      {"one byte", "/", false},   {"unsorted", unsorted, false}, {"garbage", garbage, false},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    WriteFile(DiscFile(dir.path()), c.bytes);
    for (const char* call : {"K0AAA", "N0AZZ", "ZZ9ZZZ", "QZ"}) {
      ChildResult r = Qlook(dir.path(), {call});
      EXPECT_FALSE(r.timed_out) << c.name;
      EXPECT_EQ(r.status, 0) << c.name << " " << call;
      // Just the opening is compared, because the result after it depends on what the damaged
      // bytes hold.
      EXPECT_EQ(r.out.substr(0, kBanner.size() + 2), kBanner + "\r\n") << c.name;
    }
    if (c.finds_station0) {
      EXPECT_EQ(Qlook(dir.path(), {"K0AAA"}).out, Answer(kStation0)) << c.name;
    }
  }
}

// A directory or a FIFO is no database, neither at the database path nor
// named by a path file; a FIFO with no writer must not hold the open.
TEST(QlookBadDatabaseTest, OnlyARegularFileIsADatabase) {
  struct Case {
    const char* name;
    bool fifo;
    bool through_path_file;
    std::string out;
  };
  const Case cases[] = {
      {"directory", false, false, kBanner + kNotFound},
      {"fifo", true, false, kBanner + kNotFound},
      {"directory named by a path file", false, true, kBanner + kNotOpened},
      {"fifo named by a path file", true, true, kBanner + kNotOpened},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string target = c.through_path_file ? dir / "copy.129" : DiscFile(dir.path());
    // mkfifo does not create parent folders, so cdb0 must exist before a FIFO can be put at the
    // database path.
    std::filesystem::create_directories(dir / "cdb0");
    if (c.fifo) {
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directories(target);
    }
    if (c.through_path_file) WriteFile(DiscFile(dir.path()), "G:\\copy.129\r\n");
    // Called directly, not through Qlook, to pass a shorter time limit: opening a FIFO for reading
    // can block until a writer comes, and that would show as timed_out.
    ChildResult r = RunChild({QLOOK_PATH, "K0AAA"}, dir.path(), "", 5000);
    EXPECT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

// CI runs as root, which reads any file: the program runs as nobody.
TEST(QlookBadDatabaseTest, AnUnreadableDatabaseIsNotFound) {
  bool root = geteuid() == 0;
  // Without root, mode 0 alone denies the read, so setpriv is needed only when the test runs as
  // root.
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not available";
  ScratchDir dir;
  std::filesystem::copy_file(QLOOK_PATH, dir / "qlook");
  chmod((dir / "qlook").c_str(), 0755);
  WriteFile(dir / "disc/cdb0/quorbit.129", "");
  WriteFile(dir / "disc/copy.129", "");
  chmod((dir / "disc/cdb0/quorbit.129").c_str(), 0);
  chmod((dir / "disc/copy.129").c_str(), 0);
  // The folders stay searchable for other users, so the refusal comes from the file's own mode and
  // not from the way to it.
  chmod((dir / "disc").c_str(), 0755);
  chmod((dir / "disc/cdb0").c_str(), 0755);
  auto run = [&] {
    std::vector<std::string> argv;
    // Clearing the supplementary groups matters as well, or the child would keep root's group
    // memberships after the user change.
    if (root) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back(dir / "qlook");
    argv.push_back("K0AAA");
    return RunChild(argv, dir / "disc");
  };
  ChildResult r = run();
  EXPECT_EQ(r.out, kBanner + kNotFound) << r.err;
  EXPECT_EQ(r.status, 1);

  // A path file readable by all, naming the unreadable copy.
  std::filesystem::remove(dir / "disc/cdb0/quorbit.129");
  WriteFile(dir / "disc/cdb0/quorbit.129", dir / "disc/copy.129");
  chmod((dir / "disc/cdb0/quorbit.129").c_str(), 0644);
  r = run();
  EXPECT_EQ(r.out, kBanner + kNotOpened) << r.err;
  EXPECT_EQ(r.status, 1);
}

// Call words and prompt lines of any length and bytes.
TEST(QlookBadCallTest, AnyWordGetsAnAnswer) {
  std::mt19937 random(11);
  // The percent signs must come back as plain text, and the last word has its only digit just
  // beyond the 129-character cut.
  std::vector<std::string> words = {
      "0", "00000000", "%s%n%s%n", "\x1A", "\xff\xfe\x80", std::string(5000, '9'), std::string(129, 'A') + "2"};
  for (int i = 0; i < 40; ++i) {
    std::string w(1 + random() % 300, ' ');
    // Values run from 1 to 255, since a NUL would end the argument early.
    for (char& c : w) c = static_cast<char>(1 + random() % 255);
    words.push_back(w);
  }
  for (const std::string& w : words) {
    ChildResult r = Qlook(GeneratedDisc(), {w});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    // This must hold before the next line runs: it shows that some result follows the banner, and
    // it keeps the subtraction there from wrapping.
    ASSERT_GT(r.out.size(), kBanner.size() + 2);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
  }
  std::string input(1 << 16, ' ');
  for (char& c : input) {
    c = static_cast<char>(random() % 256);
    if (c == 0x1A) c = '\n';  // keep the whole input in play
  }
  ChildResult r = Qlook(GeneratedDisc(), {}, input);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  // Random bytes may hold an empty line that ends the session early. Whether that or the end of
  // input stops it, a prompt is the last thing written.
  EXPECT_EQ(r.out.substr(r.out.size() - kPrompt.size()), kPrompt);
}

}  // namespace
