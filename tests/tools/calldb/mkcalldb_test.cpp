// mkcalldb run as a child: what it writes, and what it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qlook/calldb.h"
#include "tests/qlook/disc.h"
#include "tests/tools/calldb/fold_cases.h"
#include "tools/calldb/generator.h"

namespace {

// Runs the built mkcalldb as a child process and checks its exit status, its messages and the
// bytes it leaves on the disc. Most tests write a CSV file into a scratch folder, run Mkcalldb on
// it and cut the record file into records of 129 bytes; others let it generate stations by
// --count. Failed runs get as much attention: the disc must then be as it was before, or not
// exist. The CSV rows of the tests start with this header, whose twelve names set the order of the
// fields.
const std::string kHeader = "call,first,middle,last,suffix,street,city,state,zip,class,pair,code\r\n";

ChildResult Mkcalldb(const std::vector<std::string>& args) {
  std::vector<std::string> argv{MKCALLDB_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv, "/");
}

// The text may not be longer than width: the subtraction is unsigned and would wrap to a huge
// count, for which std::string throws. Pad("III", 4) adds one space.
std::string Pad(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

TEST(MkcalldbCsvTest, WritesPaddedRecordsInKeyOrder) {
  // The rows mix what the reader has to accept: a call in small letters, CRLF and LF line ends, a
  // comma and doubled quotes inside quoted fields, and an empty line.
  ScratchDir dir;
  WriteFile(dir / "s.csv", kHeader +
                               "qr3vw,ROSA,M,QUILL,III,\"12 HILL RD, APT 4\",ASHTON,VT,05001,A,7B,12345\r\n"
                               "Q3VW,\"SAY \"\"HI\"\"\",,VAN,,PO BOX 9,NOWHERE,NV,,T,,\n"
                               "\n"
                               "QR2XYZ,,,,,,,,,,,\n"
                               "QR2XY,,,,,,,,,,,");  // no line end after the last row
  ChildResult r = Mkcalldb({dir / "disc", "--csv", dir / "s.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bytes = ReadFile(DiscFile(dir / "disc"));
  // Records follow one another without a separator, so record i starts at i * 129.
  ASSERT_EQ(bytes.size(), 4u * 129);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < 4; ++i) keys.push_back(bytes.substr(i * 129, 6));
  // A key has the prefix right-aligned in two places, then the digit, then up to three letters
  // padded with spaces. Records are ordered by digit and letters first and by prefix last: "2XY "
  // comes before "2XYZ", and " Q" before "QR" for the same "3VW ".
  EXPECT_EQ(keys, (std::vector<std::string>{"QR2XY ", "QR2XYZ", " Q3VW ", "QR3VW "}));
  // The whole record is spelled out to fix its layout, which differs from the order of the CSV:
  // the last name comes first after the key, and the class stands near the end. The widths add up
  // to 129, with the unused places as spaces.
  std::string qr3vw = "QR3VW " + Pad("QUILL", 20) + Pad("III", 4) + Pad("ROSA", 11) + "M" +
                      Pad("12 HILL RD, APT 4", 35) + Pad("ASHTON", 20) + "VT" + "05001" + std::string(10, ' ') + "7B" +
                      "12345" + std::string(5, ' ') + "A" + "  ";
  EXPECT_EQ(bytes.substr(3 * 129, 129), qr3vw);
  // The first name starts at 30, after the key (6), the last name (20) and the suffix (4).
  EXPECT_EQ(bytes.substr(2 * 129 + 30, 11), Pad("SAY \"HI\"", 11));
  EXPECT_EQ(bytes.substr(0, 129), "QR2XY" + std::string(124, ' '));
}

TEST(MkcalldbCsvTest, FoldsLettersToAsciiAndTellsWhatItWrote) {
  // One station per case, the case's text as its street; a first name of
  // eleven letters with accents fits its eleven places once folded.
  std::string rows;
  std::vector<std::string> streets;
  char suffix = 'A';
  for (const calldb_cases::FoldCase& c : calldb_cases::kFoldCases) {
    // Calls run from Q0A upward in the order of the cases, so record i on the disc is case i. This
    // holds for up to 26 cases, as the letter would then pass Z. The text goes in unquoted, so a
    // case may hold no comma, quote or line end.
    rows += std::string("Q0") + suffix++ + ",,,,," + c.in + ",,,,,,\n";
    streets.push_back(Pad(c.out, 35));
  }
  // Eleven accented letters are 22 bytes in UTF-8, so a width check before folding would refuse
  // the name. The digit 1 puts this station after the Q0 calls, in the last record.
  rows +=
      "Q1A,\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89,,JOS\xC3\x89,,,,,,,"
      ",\n";
  ScratchDir dir;
  WriteFile(dir / "s.csv", kHeader + rows);
  ChildResult r = Mkcalldb({dir / "disc", "--csv", dir / "s.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The count goes to standard error, and standard output stays empty.
  EXPECT_EQ(r.err, std::to_string(streets.size() + 1) + " stations written to " + dir / "disc" + "\n");
  EXPECT_EQ(r.out, "");
  const std::string bytes = ReadFile(DiscFile(dir / "disc"));
  ASSERT_EQ(bytes.size(), (streets.size() + 1) * 129);
  for (std::size_t i = 0; i < streets.size(); ++i) {
    EXPECT_EQ(bytes.substr(i * 129 + Street.offset, Street.width), streets[i]) << calldb_cases::kFoldCases[i].in;
  }
  const std::string q1a = bytes.substr(streets.size() * 129, 129);
  EXPECT_EQ(q1a.substr(LastName.offset, LastName.width), Pad("JOSE", LastName.width));
  EXPECT_EQ(q1a.substr(FirstName.offset, FirstName.width), "EEEEEEEEEEE");

  WriteFile(dir / "one.csv", kHeader + "Q0A,,,,,,,,,,,\n");
  r = Mkcalldb({dir / "disc", "--csv", dir / "one.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A count of one is written in the singular. The run also replaces the larger database left by
  // the first one.
  EXPECT_EQ(r.err, "1 station written to " + dir / "disc" + "\n");
}

TEST(MkcalldbCsvTest, RefusesABadRowNamingItsLine) {
  const std::string good = "Q3VW,A,B,C,D,E,F,GH,12345,T,XY,12345\n";
  struct Case {
    std::string rows;
    std::string message;  // part of the message
  };
  const Case cases[] = {
      {good + "QRS2AB,,,,,,,,,,,\n", "s.csv:3: call \"QRS2AB\" cannot be keyed"},
      {good + "QR2ABCD,,,,,,,,,,,\n", "s.csv:3: call \"QR2ABCD\" cannot be keyed"},
      {good + "QRST,,,,,,,,,,,\n", "s.csv:3:"},
      {good + ",,,,,,,,,,,\n", "s.csv:3:"},
      {good + "Q2A-,,,,,,,,,,,\n", "s.csv:3:"},
      {good + "QR2AB,,,WOLFESCHLEGELSTEINHAUSEN,,,,,,,,\n", "s.csv:3: last"},
      {good + "QR2AB,,,,,,,,123456,,,\n", "s.csv:3: zip"},
      {good + "QR2AB,,,,,,\"A\x1A\",,,,,\n", "s.csv:3: city holds a control character"},
      {good + "\n\nq3vw,,,,,,,,,,,\n", "s.csv:5: call q3vw has the key of line 2"},
      {good + "QR2AB,,,\n", "s.csv:3: 4 fields instead of 12"},
      {good + "QR2AB,\"open,,,,,,,,,,\n", "s.csv:3: a quoted field is not closed"},
      {good + "QR2AB,\"x\"y,,,,,,,,,,\n", "s.csv:3: characters after a closing quote"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "s.csv", kHeader + c.rows);
    ChildResult r = Mkcalldb({dir / "disc", "--csv", dir / "s.csv"});
    EXPECT_NE(r.status, 0) << c.rows;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Not even the disc folder may be made for a bad file. Each case has its own scratch folder,
    // so one case cannot leave a disc behind for the next.
    EXPECT_FALSE(std::filesystem::exists(dir / "disc")) << c.rows;
  }
  ScratchDir dir;
  WriteFile(dir / "s.csv", "call,first\n" + good);
  ChildResult r = Mkcalldb({dir / "disc", "--csv", dir / "s.csv"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("s.csv:1: the first row must be"), std::string::npos) << r.err;
  // A file that cannot be read is named with the reason, a folder too.
  std::filesystem::create_directory(dir / "folder.csv");
  // A folder can be opened for reading on Linux, and only the read fails. If that failure went
  // unnoticed, the file would look empty and the complaint would be about its first row.
  for (const char* name : {"none.csv", "folder.csv"}) {
    r = Mkcalldb({dir / "disc", "--csv", dir / name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find(dir / name + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("the first row"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "disc"));
}

// A file that holds no station would empty the disc: refused, the disc kept
// byte for byte, unless --force.
TEST(MkcalldbCsvTest, AFileWithoutAStationIsRefusedAndTheDiscKept) {
  ScratchDir dir;
  WriteFile(dir / "one.csv", kHeader + "K1ABC,ANN,,ADAMS,,1 ELM ST,SALEM,MA,01970,E,06,2031\r\n");
  // The header and an empty line are a well-formed file, so it passes the reader and is refused
  // just for having no station.
  WriteFile(dir / "none.csv", kHeader + "\r\n");
  ASSERT_EQ(Mkcalldb({dir / "disc", "--csv", dir / "one.csv"}).status, 0);
  const std::string before = ReadFile(DiscFile(dir / "disc"));
  ChildResult r = Mkcalldb({dir / "disc", "--csv", dir / "none.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkcalldb: " + (dir / "none.csv") +
                       " holds no station; nothing written, the disc is left as it was (--force writes it anyway)\n");
  EXPECT_EQ(ReadFile(DiscFile(dir / "disc")), before);
  // The kept disc is also read by the real qlook, which still finds the station.
  EXPECT_NE(RunChild({QLOOK_PATH, "K1ABC"}, dir / "disc").out.find("ANN   ADAMS"), std::string::npos);
  r = Mkcalldb({dir / "disc", "--csv", dir / "none.csv", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  // No stations make a record file of no bytes; the file itself is there.
  EXPECT_EQ(ReadFile(DiscFile(dir / "disc")), "");
}

TEST(MkcalldbCountTest, GeneratesTheDocumentedStations) {
  ScratchDir dir;
  ChildResult r = Mkcalldb({dir / "disc", "--count", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "300 stations written to " + dir / "disc" + "\n");
  EXPECT_EQ(r.out, "");
  std::string bytes = ReadFile(DiscFile(dir / "disc"));
  ASSERT_EQ(bytes.size(), 300u * 129);
  // Ten prefixes share each digit and set of letters, so the last letter moves on at station 10
  // and the middle one at 26 * 10 = 260.
  const std::pair<std::size_t, const char*> documented[] = {
      {0, " K0AAA"}, {1, " N0AAA"}, {9, "WA0AAA"}, {10, " K0AAB"}, {260, " K0ABA"}};
  for (auto [n, key] : documented) EXPECT_EQ(bytes.substr(n * 129, 6), key);
  for (std::size_t n = 1; n < 300; ++n) {
    std::string a = bytes.substr((n - 1) * 129, 6), b = bytes.substr(n * 129, 6);
    // The key is turned round to digit, letters, prefix, as the disc is ordered: "WA0AAA" compares
    // as "0AAAWA". The comparison is strict, so it rules out duplicate keys too.
    EXPECT_LT(a.substr(2) + a.substr(0, 2), b.substr(2) + b.substr(0, 2)) << n;
  }
  // A digit covers 26 * 26 * 26 * 10 = 175760 stations. 514999 is past two of these by 163479,
  // which is 16347 sets of letters and prefix 9, WA. 16347 = 24 * 676 + 4 * 26 + 19 gives Y, E, T.
  EXPECT_EQ(GeneratedStation(514999).call, "WA2YET");
}

TEST(MkcalldbCountTest, ReplacesADatabaseUnderTheNameItHas) {
  ScratchDir dir;
  // The existing name is in capitals and the file is private to its owner. Both have to survive
  // the replacement; a new file under the lower-case name would leave two databases on a file
  // system that tells case apart.
  WriteFile(dir / "disc/CDB0/QUORBIT.129", "old");
  ASSERT_EQ(chmod((dir / "disc/CDB0/QUORBIT.129").c_str(), 0600), 0);
  ChildResult r = Mkcalldb({dir / "disc", "--count", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "disc/CDB0/QUORBIT.129").size(), 2u * 129);
  EXPECT_EQ(std::filesystem::status(dir / "disc/CDB0/QUORBIT.129").permissions(), std::filesystem::perms(0600));
  // The database and the sample's mark beside it, nothing else.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir / "disc/CDB0"), std::filesystem::directory_iterator()), 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "disc/CDB0/sample"));
  EXPECT_FALSE(std::filesystem::exists(dir / "disc/cdb0"));
}

// The generated stations are fictional: their disc carries the sample mark
// from before its database is in place; any other database written there
// takes the mark away once it is in place, and only then.
TEST(MkcalldbSampleMarkTest, TheSampleIsMarkedUntilAnotherDatabaseIsInPlace) {
  ScratchDir dir;
  ASSERT_EQ(Mkcalldb({dir / "disc", "--count", "2"}).status, 0);
  EXPECT_NE(ReadFile(dir / "disc/cdb0/sample").find("fictional"), std::string::npos);
  const std::string sample = ReadFile(DiscFile(dir / "disc"));
  WriteFile(dir / "bad.csv", kHeader + "QRS2AB,,,,,,,,,,,\n");
  // The bad row makes the run fail before it touches the disc, so the sample database and its mark
  // both have to stay.
  EXPECT_EQ(Mkcalldb({dir / "disc", "--csv", dir / "bad.csv"}).status, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "disc/cdb0/sample"));
  EXPECT_EQ(ReadFile(DiscFile(dir / "disc")), sample);
  WriteFile(dir / "s.csv", kHeader + "Q3VW,,,,,,,,,,,\n");
  ASSERT_EQ(Mkcalldb({dir / "disc", "--csv", dir / "s.csv"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "disc/cdb0/sample"));
  EXPECT_EQ(ReadFile(DiscFile(dir / "disc")).size(), 129u);

  // The mark as another disc spells it.
  WriteFile(dir / "cd/CDB0/QUORBIT.129", sample);
  WriteFile(dir / "cd/CDB0/SAMPLE", "");
  ASSERT_EQ(Mkcalldb({dir / "cd", "--csv", dir / "s.csv"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "cd/CDB0/SAMPLE"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cd/CDB0/sample"));

  // A sample that cannot replace a real database leaves it unmarked.
  std::filesystem::create_directories(dir / "real/cdb0/quorbit.129");
  EXPECT_EQ(Mkcalldb({dir / "real", "--count", "2"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "real/cdb0/sample"));
}

// kill -9 while the record file is written: the old disc stands, and no
// temporary file is left in its folder.
TEST(MkcalldbCountTest, AKillWhileWritingLeavesTheOldDiscAndNothingElse) {
  ScratchDir dir;
  ASSERT_EQ(Mkcalldb({dir / "disc", "--count", "3"}).status, 0);
  const std::string record = DiscFile(dir / "disc"), old = ReadFile(record);
  const std::string folder = std::filesystem::path(record).parent_path();
  const pid_t pid = fork();
  if (pid == 0) {
    // No --count is given, so the run has its default size, which has to be large enough to be
    // caught while writing.
    execl(MKCALLDB_PATH, MKCALLDB_PATH, (dir / "disc").c_str(), nullptr);
    // If execl fails, the child must end here without returning into the test. _exit also skips
    // the exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  bool writing = false;
  // The child is polled every 100 microseconds until it has a file open for writing in the folder.
  // The limit of 200000 turns, at least 20 seconds, keeps a run that never gets there from hanging
  // the test.
  for (int i = 0; i < 200000 && !writing; ++i) {
    writing = testsupport::WritesIn(pid, folder);
    if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // WIFSIGNALED is false if the run had already ended by itself when the signal came. The old disc
  // would then have been replaced properly, and the checks below would say nothing about a kill.
  ASSERT_TRUE(writing && WIFSIGNALED(status)) << "the run ended before its record file was begun";
  EXPECT_EQ(ReadFile(record), old);
  // The record file and the sample's mark beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

TEST(MkcalldbArgumentsTest, HelpAndMistakesNamingTheWordAtFault) {
  ChildResult help = Mkcalldb({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: mkcalldb"), std::string::npos);
  ScratchDir dir;
  const std::string d = dir / "d";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "the first argument is the disc folder"},
      {{"--count", "5"}, "the first argument is the disc folder, not '--count'"},
      {{d, "--count", "x"}, "the count must be a number from 0 to 1757600, not 'x'"},
      {{d, "--count", "99999999"}, "the count must be a number from 0 to 1757600, not '99999999'"},
      {{d, "--count"}, "--count needs a number"},
      {{d, "--count", "1", "--count", "2"}, "--count is given twice"},
      {{d, "-count", "5"}, "unknown option '-count'"},
      {{d, "--csv"}, "--csv needs a FILE"},
      {{d, "--csv", "a.csv", "b.csv"}, "unexpected argument 'b.csv'"},
      {{d, "--csv", "a.csv", "--uls", "x.zip"}, "--uls and --csv cannot be combined"},
      {{d, "--csv", "a.csv", "--report"}, "--report needs a FILE"},
      {{d, "--csv", "a.csv", "--report", "--given-order"}, "--report needs a FILE"},
      {{d, "--uls"}, "--uls needs the weekly archive or folder"},
      {{d, "--uls", "--given-order"}, "--uls needs the weekly archive or folder"},
      {{d, "--given-order"}, "--given-order is for --uls"},
      {{d, "--report", "r.txt"}, "--report is for --csv and --uls"},
      {{d, "--force"}, "--force is for --csv and --uls"},
  };
  for (const Case& c : cases) {
    ChildResult r = Mkcalldb(c.args);
    // Mistakes in the arguments end with status 2, while a run that fails later, on its input or
    // the disc, ends with 1.
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "mkcalldb: " + c.message + "\nTry 'mkcalldb --help'.\n");
    EXPECT_FALSE(std::filesystem::exists(d));
  }
  WriteFile(dir / "file", "");
  ChildResult r = Mkcalldb({dir / "file", "--count", "1"});  // a file is no folder
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cannot make the folder"), std::string::npos) << r.err;
  // A link to nowhere: the folder cannot be made because the name is taken.
  std::filesystem::create_symlink("nowhere/disc", dir / "link");
  r = Mkcalldb({dir / "link", "--count", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkcalldb: cannot make the folder " + (dir / "link") + ": File exists\n");
}

TEST(MkcalldbCsvTest, FitsTheLabelFirstAndRefusesOnlyWhatStillDoesNotFit) {
  ScratchDir dir;
  WriteFile(dir / "s.csv", kHeader +
                               "K1AB,CHRISTOPHER,Q,WOLFESCHLEGELSTEIN,JR,1234 NORTHWEST SPRINGFIELD PARKWAY APT 12,"
                               "BOSTON,MA,02108,E,,\n"
                               "K1CD,,,SILICON VALLEY AMATEUR RADIO CLUB,,3101 VIRGINIA BEACH BLVD UNIT 2104,X,CA,,,,\n"
                               "K1EF,ANN,,LEE,,1 ELM ST,BOSTON,MA,02108,,,\n");
  ChildResult r = Mkcalldb({dir / "disc", "--csv", dir / "s.csv", "--report", dir / "r.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // K1AB counts for the abbreviated street and the initial, K1CD for the abbreviated club name and
  // the cut street. K1EF needs no change and is in no line but the first.
  EXPECT_EQ(r.err, "3 stations written to " + dir / "disc" +
                       "\n"
                       "abbreviated 1 street and 1 name to fit\n"
                       "shortened 1 first name to an initial\n"
                       "1 station with a cut name, street or city (0 names, 1 street, 0 cities)\n" +
                       dir / "r.tsv" + " lists these 2 stations\n");
  // The report lists the initial and the "# " but not the abbreviations, so K1AB's street and
  // K1CD's club name are missing.
  EXPECT_EQ(ReadFile(dir / "r.tsv"),
            "call\tfield\twritten\twhole\nK1AB\tfirst\tC\tCHRISTOPHER\n"
            "K1CD\tstreet\t3101 VIRGINIA BEACH BLVD # 2104\t3101 VIRGINIA BEACH BLVD UNIT 2104\n");
  const std::string bytes = ReadFile(DiscFile(dir / "disc"));
  ASSERT_EQ(bytes.size(), 3u * 129);
  const std::string k1ab = bytes.substr(0, 129), k1cd = bytes.substr(129, 129), k1ef = bytes.substr(2 * 129);
  EXPECT_EQ(k1ab.substr(FirstName.offset, FirstName.width), Pad("C", FirstName.width));
  EXPECT_EQ(k1ab.substr(Street.offset, Street.width), Pad("1234 NW SPRINGFIELD PKWY APT 12", Street.width));
  EXPECT_EQ(k1cd.substr(LastName.offset, LastName.width), Pad("SILICON VALLEY ARC", LastName.width));
  // Fitted to the label, the unit's number kept after "# ".
  EXPECT_EQ(k1cd.substr(Street.offset, Street.width), Pad("3101 VIRGINIA BEACH BLVD # 2104", Street.width));
  EXPECT_EQ(k1ef.substr(Street.offset, Street.width), Pad("1 ELM ST", Street.width));

  WriteFile(dir / "long.csv", kHeader + "K1AB,,,LEE,,12345 CONSTITUTIONAL BICENTENNIAL MEMORIAL HIGHWAY,,,,,,\n");
  r = Mkcalldb({dir / "disc2", "--csv", dir / "long.csv"});
  EXPECT_EQ(r.status, 1);
  // HWY still leaves 46 characters for a field of 35. The message quotes the street as
  // abbreviated, not as it stands in the file.
  EXPECT_NE(r.err.find("long.csv:2: street \"12345 CONSTITUTIONAL BICENTENNIAL MEMORIAL HWY\" is longer than 35"),
            std::string::npos)
      << r.err;
  // Within its field but longer than the label, even with "# ": refused too.
  for (const char* street : {"12345 CONSTITUTIONAL BICENTENNIAL", "4343 SHALLOWFORD ROAD, BUILDING B, SUITE 850"}) {
    WriteFile(dir / "label.csv", kHeader + "K1EF,ANN,,LEE,,\"" + street + "\",BOSTON,MA,02108,,,\n");
    r = Mkcalldb({dir / "disc2", "--csv", dir / "label.csv"});
    EXPECT_EQ(r.status, 1) << street;
    EXPECT_NE(r.err.find("label.csv:2: street \""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\" is longer than the label's 31 columns"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "disc2")) << street;
  }
  // The report may not replace the input.
  r = Mkcalldb({dir / "disc3", "--csv", dir / "s.csv", "--report", dir / "s.csv"});
  // Status 2 puts this with the mistakes in the arguments, not with the failures of a run.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is the input"), std::string::npos) << r.err;
}

// Address space runs out: a message and status 1, not an abort. Only where
// no sanitizer reserves address space of its own.
TEST(MkcalldbMemoryTest, OutOfMemoryEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve address space";
#endif
  ScratchDir dir;
  ChildResult r =
      RunChild({"/bin/sh", "-c", "ulimit -v 60000 && exec \"$0\" \"$@\"", MKCALLDB_PATH, dir / "disc"}, "/");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "mkcalldb: out of memory\n");
  EXPECT_FALSE(testsupport::Exists(dir / "disc/cdb0/quorbit.129"));
}

}  // namespace
