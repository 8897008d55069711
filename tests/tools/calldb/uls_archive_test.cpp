// mkcalldb --uls on zip archives as they are published: a weekly, dailies
// applied by their dates, and the archives it refuses; then qlook on the
// disc it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/qlook/disc.h"
#include "tests/tools/calldb/uls_fixture.h"
#include "tools/calldb/zipwriter.h"

namespace {

using ulstest::Am;
using ulstest::En;
using ulstest::Hd;

// An EN row of a person at an address.
std::string Person(const std::string& id, const std::string& call, const std::string& first, const std::string& last,
                   const std::string& street, const std::string& city) {
  // The keys are field positions in the EN row. State and postcode are the same for everyone, so
  // an answer about such a station ends in "MA 01001", the first five of the nine digits given
  // here.
  return En(id, call, {{9, first}, {11, last}, {16, street}, {17, city}, {18, "MA"}, {19, "010010000"}});
}

// An archive of the tables given (a daily need not hold all three).
void Zip(const std::string& path, const std::string& counts, const std::string& en, const std::string& hd,
         const std::string& am) {
  // An empty string leaves its member out altogether: an archive with "" for `counts` has no
  // counts file and so no date. A test that needs a member that is present but empty calls
  // zipwriter::Write itself.
  std::vector<zipwriter::Member> members;
  // The first element spells out std::pair so that the type of the list can be deduced; the bare
  // braces after it are then converted to that same pair.
  for (const auto& [name, bytes] : {std::pair{"counts", counts}, {"EN.dat", en}, {"HD.dat", hd}, {"AM.dat", am}}) {
    if (!bytes.empty()) members.push_back({name, bytes, {}});
  }
  // Write returns its error as text, empty on success. A failed ASSERT leaves only this helper,
  // not the caller, so a suite whose archive could not be written still runs on.
  ASSERT_EQ(zipwriter::Write(path, members), "");
}

// Runs mkcalldb as a child process on archives that are built once and shared, then asks qlook
// what the resulting disc says. The archives lie in one folder, which is also the child's working
// directory, while each test gets a folder of its own for the disc. Tests add further archives to
// the shared folder, so they must use new names and leave the common ones as they are.
class UlsArchives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const ScratchDir& d = *dir_;
    // The weekly: a licence to be changed, one to be cancelled, one to be
    // renewed, one a stale daily would change, rows broken across lines
    // (a CR in a street, CR CR LF in a name), and a station too long for
    // the label.
    std::string en, hd, am;
    // The position in this list gives the licence id, 10 to 17, which ties a station's HD, AM and
    // EN rows together. The ids in the EN rows below must follow the same order: K1REN is third,
    // so it is 12 and gets the 2025 expiry.
    const char* calls[] = {"K1CHG", "K1CAN", "K1REN", "K1KEP", "K1BRK", "K1BRN", "K1BAR", "K1FIT"};
    for (int i = 0; i < 8; ++i) {
      const std::string id = std::to_string(10 + i);
      hd += Hd(id, calls[i], "A", i == 2 ? "01/15/2025" : "06/30/2031");
      am += Am(id, calls[i], "E");
    }
    // K1FIT is made to need both kinds of fitting. Its street has 41 characters and comes to
    // exactly 31 with NW and PKWY. Its name line, "CHRISTOPHER   WOLFESCHLEGELSTEIN JR", would
    // take 35, so the first name shrinks to "C" and the line to 25.
    en = Person("10", "K1CHG", "ANN", "CHANGE", "1 OLD RD", "OLDTOWN") +
         Person("11", "K1CAN", "BOB", "CANCEL", "11 ANY ST", "ANYTOWN") +
         Person("12", "K1REN", "CY", "RENEW", "12 ANY ST", "ANYTOWN") +
         Person("13", "K1KEP", "DEE", "KEEP", "13 SAME ST", "SAMETOWN") +
         Person("14", "K1BRK", "ED", "BREAK", "14 MAIN\rSTREET", "BROKEN") +
         Person("15", "K1BRN", "FLO", "SMITH\r\r\nJONES", "15 ANY ST", "ANYTOWN") +
         Person("16", "K1BAR", "GUS", "OBAR", "16 ANY ST", "ANYTOWN") +
         En("17", "K1FIT",
            {{9, "CHRISTOPHER"},
             {11, "WOLFESCHLEGELSTEIN"},
             {12, "JR"},
             {16, "1234 NORTHWEST SPRINGFIELD PARKWAY APT 12"},
             {17, "RANCHO SANTA MARGARI"},  // the publisher's 20 characters
             {18, "CA"},
             {19, "926880000"}});
    // The counts file states 8 rows a table, one for each licence. The line feed inside K1BRN's
    // name gives EN.dat a ninth line, which must not be taken for a ninth row or for a
    // disagreement with the count.
    Zip(d / "l_amat.zip",
        "File Creation Date: Sun Jun  2 05:08:24 EDT 2024\r\n"
        "         8 /ulsdata/l_amat/AM.dat\r\n"
        "         8 /ulsdata/l_amat/EN.dat\r\n"
        "         8 /ulsdata/l_amat/HD.dat\r\n",
        en, hd, am);
    // The same tables without a counts file, for the tests of a weekly whose date is unknown.
    Zip(d / "undated_weekly.zip", "", en, hd, am);
    // Monday: a new address, a cancellation, a renewal (its HD row alone),
    // a new licence.
    Zip(d / "l_am_mon.zip", "File Creation Date: Mon Jun  3 05:01:10 EDT 2024\r\n",
        Person("10", "K1CHG", "ANN", "CHANGE", "2 NEW ST", "NEWTOWN") +
            Person("20", "K1NEW", "FAY", "NEW", "20 FRESH ST", "NEWTOWN"),
        Hd("11", "K1CAN", "C") + Hd("12", "K1REN", "A", "01/15/2035") + Hd("20", "K1NEW", "A"), Am("20", "K1NEW", "G"));
    // Tuesday changes the address again; a daily of the weekly's own day is
    // applied; Saturday's is older than the weekly.
    Zip(d / "l_am_tue.zip", "File Creation Date: 06/04/2024 05:00:00\r\n",
        Person("10", "K1CHG", "ANN", "CHANGE", "3 NEWER AVE", "NEWERTOWN"), "", "");
    // The dailies write their dates in different forms: Monday's with names of day and month,
    // Tuesday's as month/day/year with a time, this one as year-month-day after another word. All
    // must be understood for the order to come out right.
    Zip(d / "l_am_sun.zip", "created 2024-06-02\n", Person("14", "K1BRK", "ED", "BREAK", "14 SUNDAY RD", "BROKEN"), "",
        "");
    // The address is unlike the weekly's so that K1KEP's answer shows at once whether this archive
    // was wrongly applied.
    Zip(d / "l_am_sat.zip", "File Creation Date: Sat Jun  1 05:00:00 EDT 2024\r\n",
        Person("13", "K1KEP", "DEE", "KEEP", "99 STALE ST", "STALETOWN"), "", "");
    Zip(d / "undated.zip", "", Person("10", "K1CHG", "ANN", "CHANGE", "4 UNDATED RD", "NOWHEN"), "", "");
  }
  static void TearDownTestSuite() { delete dir_; }

  // Runs mkcalldb in a fresh disc folder.
  ChildResult Make(std::vector<std::string> args) {
    // The program and the disc folder go before the arguments a test gives. Because the child runs
    // in the shared folder, archives can be named bare, and the messages then repeat those bare
    // names, which the expected texts rely on.
    args.insert(args.begin(), {MKCALLDB_PATH, disc_});
    return RunChild(args, dir_->path());
  }
  // A call that is not on the disc gives an answer beginning "call:", which is how the tests tell
  // that a station is absent.
  std::string Answer(const std::string& call) { return ulstest::Answer(QLOOK_PATH, disc_, call); }

  // Static, since SetUpTestSuite runs before any fixture object exists; the two members below are
  // made anew for each test.
  static ScratchDir* dir_;
  ScratchDir own_;
  // Must be declared after own_, from which it is initialised. The folder itself is not created
  // here, so a test can show that a refused import wrote nothing by checking that it still does
  // not exist.
  const std::string disc_ = own_ / "disc";
};
ScratchDir* UlsArchives::dir_;

TEST_F(UlsArchives, TheWeeklyAloneRowsJoinedAndFitted) {
  const ChildResult r = Make({"--uls", "l_amat.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The whole text is compared, so any further warning or count would fail the test. Only K1FIT
  // lost something, its first name, hence "this station"; a street in its standard abbreviations
  // is counted but is no loss.
  EXPECT_EQ(r.err,
            "weekly l_amat.zip of 2024-06-02\n"
            "read 8 EN.dat rows, 8 HD.dat rows, 8 AM.dat rows\n"
            "joined 2 EN.dat rows broken across lines\n"
            "wrote 8 stations\n"
            "abbreviated 1 street to fit\n"
            "shortened 1 first name to an initial\n"
            "--report FILE lists this station\n");
  // The class comes from the AM row, month and year from the HD row's expiry, the rest from the EN
  // row. The carriage return in the street has become one blank. The blank after BREAK is the one
  // that would part the name from a suffix such as K1FIT's JR.
  EXPECT_EQ(Answer("K1BRK"), " K1BRK  E  (06)  2031\r\nED   BREAK \r\n14 MAIN STREET\r\nBROKEN, MA 01001\r\n");
  // Three characters, CR CR LF, broke this name in two; they too come out as a single blank.
  EXPECT_EQ(Answer("K1BRN"), " K1BRN  E  (06)  2031\r\nFLO   SMITH JONES \r\n15 ANY ST\r\nANYTOWN, MA 01001\r\n");
  EXPECT_EQ(Answer("K1FIT"),
            " K1FIT  E  (06)  2031\r\nC   WOLFESCHLEGELSTEIN JR\r\n1234 NW SPRINGFIELD PKWY APT 12\r\n"
            "RANCHO SANTA MARGARI, CA 92688\r\n");
  // The address before any daily, against which the later tests show what a daily changed.
  EXPECT_EQ(Answer("K1CHG"), " K1CHG  E  (06)  2031\r\nANN   CHANGE \r\n1 OLD RD\r\nOLDTOWN, MA 01001\r\n");
}

TEST_F(UlsArchives, DailiesGivenInAnyOrderAreAppliedByTheirDates) {
  // Given as Tuesday, Saturday, Monday, Sunday, so neither the order given nor its reverse would
  // pass for the order of the dates.
  const ChildResult r = Make({"--uls", "l_amat.zip", "l_am_tue.zip", "l_am_sat.zip", "l_am_mon.zip", "l_am_sun.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the lines before the row counts are compared: which archives were used and in what order.
  // The applied ones come first by date, the skipped one last, though it is the oldest.
  EXPECT_EQ(r.err.substr(0, r.err.find("read ")),
            "weekly l_amat.zip of 2024-06-02\n"
            "daily l_am_sun.zip of 2024-06-02, applied\n"
            "daily l_am_mon.zip of 2024-06-03, applied\n"
            "daily l_am_tue.zip of 2024-06-04, applied\n"
            "daily l_am_sat.zip of 2024-06-01, older than the weekly: skipped\n");
  // Eight again: the weekly's eight, less the cancelled K1CAN, plus the new K1NEW.
  EXPECT_NE(r.err.find("wrote 8 stations\n"), std::string::npos) << r.err;
  // Tuesday's address over Monday's over the weekly's.
  EXPECT_EQ(Answer("K1CHG"), " K1CHG  E  (06)  2031\r\nANN   CHANGE \r\n3 NEWER AVE\r\nNEWERTOWN, MA 01001\r\n");
  // Status "C" in Monday's HD row is enough to take the station off, although its EN and AM rows
  // are still in the weekly.
  EXPECT_EQ(Answer("K1CAN").substr(0, 5), "call:");
  // Renewed by its HD row alone: the new expiry, the weekly's name, address
  // and class.
  EXPECT_EQ(Answer("K1REN"), " K1REN  E  (01)  2035\r\nCY   RENEW \r\n12 ANY ST\r\nANYTOWN, MA 01001\r\n");
  // No row of this licence is in the weekly; Monday's daily brought all three.
  EXPECT_EQ(Answer("K1NEW"), " K1NEW  G  (06)  2031\r\nFAY   NEW \r\n20 FRESH ST\r\nNEWTOWN, MA 01001\r\n");
  // Sunday's daily bears the weekly's own date, so only a strictly older daily may be skipped.
  EXPECT_EQ(Answer("K1BRK"), " K1BRK  E  (06)  2031\r\nED   BREAK \r\n14 SUNDAY RD\r\nBROKEN, MA 01001\r\n");
  EXPECT_EQ(Answer("K1KEP"), " K1KEP  E  (06)  2031\r\nDEE   KEEP \r\n13 SAME ST\r\nSAMETOWN, MA 01001\r\n");
}

TEST_F(UlsArchives, AnUndatedDailyIsRefusedUnlessTheGivenOrderIsAsked) {
  // The undated daily comes last, so the refusal must cover the whole run, including the dated
  // daily that could have been applied.
  ChildResult r = Make({"--uls", "l_amat.zip", "l_am_mon.zip", "undated.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "mkcalldb: undated.zip (a daily) states no date (its counts file is missing or names no creation "
            "date); --given-order applies the dailies in the order given; nothing written\n");
  EXPECT_FALSE(std::filesystem::exists(disc_));
  // In the order given: the undated daily, then Monday over it; Tuesday
  // before Monday, so Monday's address stands.
  r = Make({"--uls", "l_amat.zip", "undated.zip", "l_am_tue.zip", "l_am_mon.zip", "--given-order"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With --given-order the dates are still reported but no longer sort: Tuesday stands before
  // Monday.
  EXPECT_EQ(r.err.substr(0, r.err.find("read ")),
            "weekly l_amat.zip of 2024-06-02\n"
            "daily undated.zip, undated, applied\n"
            "daily l_am_tue.zip of 2024-06-04, applied\n"
            "daily l_am_mon.zip of 2024-06-03, applied\n");
  // Three dailies changed this address, in turn to 4 UNDATED RD, 3 NEWER AVE and 2 NEW ST; the
  // last one applied wins, whatever its date.
  EXPECT_EQ(Answer("K1CHG"), " K1CHG  E  (06)  2031\r\nANN   CHANGE \r\n2 NEW ST\r\nNEWTOWN, MA 01001\r\n");
  // An undated weekly leaves no way to tell a stale daily.
  r = Make({"--uls", "undated_weekly.zip", "l_am_mon.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("undated_weekly.zip (the weekly) states no date"), std::string::npos) << r.err;
  // Without dailies there is nothing to compare dates with, so the same weekly is accepted and
  // merely reported as undated.
  r = Make({"--uls", "undated_weekly.zip"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "weekly undated_weekly.zip, undated");
}

TEST_F(UlsArchives, RefusesWhatIsNoLicenceArchiveNamingIt) {
  const ScratchDir& d = *dir_;
  // Each bad source stands for a different reason to refuse: no zip at all, tables only inside a
  // folder, a counts file without tables, a plain folder lacking two tables, and damaged data.
  WriteFile(d / "notes.zip", "EN|1|not a zip at all\n");
  ASSERT_EQ(zipwriter::Write(d / "other.zip", {{"readme.txt", "hello", {}}, {"data/en.DAT", "", {}}}), "");
  ASSERT_EQ(zipwriter::Write(d / "empty.zip", {{"counts", "no date", {}}}), "");
  // A dated counts file by itself will do as a daily but not as a weekly, which is how it is given
  // below.
  ASSERT_EQ(zipwriter::Write(d / "counts_only.zip", {{"counts", "created 06/03/2024", {}}}), "");
  WriteFile(d / "folder/EN.dat", "");
  // A weekly whose EN.dat is damaged in the middle of its compressed bytes.
  std::string rows;
  // The multiplied number makes the rows differ, so that EN.dat stays large when compressed. The
  // other two tables are empty, which puts the middle of the archive well inside EN.dat's data.
  for (int i = 0; i < 3000; ++i) rows += En(std::to_string(i), "K1ABC", {{11, "ROW" + std::to_string(i * 7919)}});
  ASSERT_EQ(zipwriter::Write(d / "damaged.zip", {{"HD.dat", "", {}}, {"AM.dat", "", {}}, {"EN.dat", rows, {}}}), "");
  std::string bytes = ReadFile(d / "damaged.zip");
  // XOR with a value other than zero changes each of the 16 bytes for certain. The directory at
  // the end of the zip is untouched, so the archive opens and lists its members, and the damage
  // shows only when EN.dat is read.
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
  WriteFile(d / "damaged.zip", bytes);
  struct Case {
    std::vector<std::string> sources;
    // The start of the message after "mkcalldb: ". Some entries stop at "(" or ": ", where the
    // detailed reason follows that the test does not fix.
    std::string message;
  } cases[] = {
      {{"none.zip"}, "cannot open none.zip: No such file or directory"},
      {{"l_amat.zip", "none.zip"}, "cannot open none.zip: No such file or directory"},
      {{"notes.zip"}, "notes.zip is not a licence archive: not a zip file ("},
      {{"other.zip"},
       "other.zip is not a licence archive: it lacks HD.dat, AM.dat and EN.dat (not read, inside a folder: "
       "data/en.DAT); nothing written\n"},
      {{"l_amat.zip", "notes.zip"}, "notes.zip is not a licence archive: not a zip file ("},
      {{"l_amat.zip", "empty.zip"}, "empty.zip is not a licence archive: it lacks HD.dat, AM.dat and EN.dat"},
      {{"counts_only.zip"}, "counts_only.zip is not a licence archive: it lacks HD.dat, AM.dat and EN.dat"},
      {{"folder"}, "folder is not a licence archive: it lacks HD.dat and AM.dat"},
      {{"damaged.zip"}, "cannot read EN.dat in damaged.zip: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--uls"};
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    const ChildResult r = Make(args);
    EXPECT_EQ(r.status, 1) << c.message;
    // Searching backwards from position 0 can only match at 0, so this asks whether the text
    // starts with the message.
    EXPECT_EQ(r.err.rfind("mkcalldb: " + c.message, 0), 0u) << r.err;
    // 18 is the length of "; nothing written" with its newline: each refusal must end by saying
    // so.
    EXPECT_EQ(r.err.substr(r.err.size() - 18), "; nothing written\n") << r.err;
    EXPECT_FALSE(std::filesystem::exists(disc_)) << c.message;
  }
  if (geteuid() != 0) {  // the superuser reads what no one may
    // A copy of the good weekly, so that the permissions are the only thing that can stop it from
    // being read.
    WriteFile(d / "locked.zip", ReadFile(d / "l_amat.zip"));
    ASSERT_EQ(chmod((d / "locked.zip").c_str(), 0), 0);
    const ChildResult r = Make({"--uls", "locked.zip"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read locked.zip"), std::string::npos) << r.err;
  }
}

TEST_F(UlsArchives, TheReportListsEveryStationThatLostSomething) {
  const std::string report = own_ / "cuts.tsv";
  const ChildResult r = Make({"--uls", "l_amat.zip", "--report", report});
  ASSERT_EQ(r.status, 0) << r.err;
  // K1FIT's street was changed too, but only to standard forms, so it has no line here.
  EXPECT_EQ(ReadFile(report),
            "call\tfield\twritten\twhole\n"
            "K1FIT\tfirst\tC\tCHRISTOPHER\n");
  // The search starts before the final newline and so finds the one that ends the line before;
  // what follows it is the last line. It now names the report where the run without one suggested
  // --report FILE.
  EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), report + " lists this station\n");
}

// A report path is checked before anything is written, and a bad one ends with status 2, where an
// archive that cannot be used ends with 1. Paths are judged by what they lead to, not by their
// spelling: letter case, ".." and "./" make no difference. The label program's two files are
// refused by name, in whatever folder.
TEST_F(UlsArchives, TheReportIsRefusedWhereItWouldReplaceTheDiscAnInputOrANoFile) {
  ASSERT_EQ(mkdir((own_ / "folder").c_str(), 0755), 0);
  const std::string weekly = ReadFile(dir_->path() + "/l_amat.zip");
  struct Case {
    std::string report;
    std::string message;
  } cases[] = {
      {disc_ + "/CDB0/QUORBIT.129", " is the disc's database"},
      {disc_ + "/cdb0/../cdb0/quorbit.129", " is the disc's database"},
      {own_ / "folder", " is not a regular file"},
      {"/dev/null", " is not a regular file"},
      {dir_->path() + "/l_amat.zip", " is the input "},
      {"./l_am_mon.zip", " is the input "},
      {"mailing/LABRIX.PRT", " would replace the label program's LABRIX.PRT"},
      {"mailing/tolv.lbl", " would replace the label program's TOLV.LBL"},
  };
  for (const Case& c : cases) {
    // Both archives are passed so that each of the two input cases names a file that is really in
    // use. Relative report paths, like the archives, start from the shared folder.
    const ChildResult r = Make({"--uls", "l_amat.zip", "l_am_mon.zip", "--report", c.report});
    EXPECT_EQ(r.status, 2) << c.report;
    EXPECT_NE(r.err.find("mkcalldb: --report " + c.report + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(disc_)) << c.report;
  }
  // The report named this very archive in one of the cases, so its bytes are compared with those
  // read before the loop.
  EXPECT_EQ(ReadFile(dir_->path() + "/l_amat.zip"), weekly);
  // Once the disc is there, by any spelling.
  ASSERT_EQ(Make({"--uls", "l_amat.zip"}).status, 0);
  const std::string database = ReadFile(disc_ + "/cdb0/quorbit.129");
  // The file on the disc is in lower case; this spelling differs from it in case alone and must be
  // recognised even where the file system tells the two apart.
  const ChildResult r = Make({"--uls", "l_amat.zip", "--report", own_ / "disc/Cdb0/Quorbit.129"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(disc_ + "/cdb0/quorbit.129"), database);
}

// The weekly's tables, each row of EN.dat, HD.dat and AM.dat of the shared
// weekly but for what `en` makes of its EN rows.
struct Tables {
  std::string en, hd, am;
};
// Licence i gets the id 100 + i and a call ending in the letters for i % 26 and i / 26: 0 is
// K2AAA, 8 is K2AIA. Calls stay distinct and within the alphabet up to 676 licences. `en` receives
// the index and the finished row with its newline, and returns what is to be written in its place.
Tables Weekly(int licences, const std::function<std::string(int, const std::string&)>& en = nullptr) {
  Tables t;
  for (int i = 0; i < licences; ++i) {
    const std::string id = std::to_string(100 + i), call = "K2A" + std::string(1, static_cast<char>('A' + i % 26)) +
                                                           std::string(1, static_cast<char>('A' + i / 26));
    const std::string row = Person(id, call, "AL", "ROW" + id, id + " ELM ST", "TOWN");
    t.en += en ? en(i, row) : row;
    t.hd += Hd(id, call, "A");
    t.am += Am(id, call, "E");
  }
  return t;
}

// The next layout, a field more at the end of every row: read by position,
// named in the summary, the disc whole.
TEST_F(UlsArchives, ALayoutGrownAtItsEndIsReadByPosition) {
  // The newline is taken off, the field added and the newline put back, so that the row stays one
  // line.
  const Tables grown = Weekly(20, [](int, const std::string& row) { return row.substr(0, row.size() - 1) + "|NEW\n"; });
  std::string hd, am;
  // Weekly lets only EN rows be altered, so the HD and AM rows are extended here, line by line.
  // Every row must end in a newline: the step goes to the character after it, and the loop stops
  // when that is the end of the text.
  for (std::size_t at = 0; at < grown.hd.size(); at = grown.hd.find('\n', at) + 1) {
    const std::size_t end = grown.hd.find('\n', at);
    hd += grown.hd.substr(at, end - at) + "|NEW\n";
  }
  for (std::size_t at = 0; at < grown.am.size(); at = grown.am.find('\n', at) + 1) {
    const std::size_t end = grown.am.find('\n', at);
    am += grown.am.substr(at, end - at) + "|NEW\n";
  }
  Zip(dir_->path() + "/grown.zip", "File Creation Date: Sun Jun  2 05:08:24 EDT 2024\r\n", grown.en, hd, am);
  const ChildResult r = Make({"--uls", "grown.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each table has one field more than usual, 31 in EN.dat instead of 30. The summary tells of it,
  // but no row counts as rejected, so the import goes through without --force.
  EXPECT_EQ(r.err,
            "weekly grown.zip of 2024-06-02\n"
            "read 20 EN.dat rows, 20 HD.dat rows, 20 AM.dat rows\n"
            "EN.dat: 20 rows of 31 fields, read by position\n"
            "HD.dat: 20 rows of 60 fields, read by position\n"
            "AM.dat: 20 rows of 19 fields, read by position\n"
            "wrote 20 stations\n");
  EXPECT_EQ(Answer("K2AIA"), " K2AIA  E  (06)  2031\r\nAL   ROW108 \r\n108 ELM ST\r\nTOWN, MA 01001\r\n");
}

// An import that would leave a gutted disc is refused and leaves the disc as
// it was, byte for byte; --force writes it where it has stations.
TEST_F(UlsArchives, AnImportThatWouldGutTheDiscIsRefusedAndTheDiscKept) {
  const ScratchDir& d = *dir_;
  const std::string counts = "File Creation Date: Sun Jun  2 05:08:24 EDT 2024\r\n";
  // A field inserted before the names: no row keeps its fields in place.
  const Tables moved = Weekly(20, [](int, const std::string& row) {
    std::string r = row;
    // Inserted after the "|L|" in the row, the new field pushes all that follow it one place on,
    // so names and address are no longer where they are looked for.
    return r.insert(r.find("|L|") + 3, "NEW|");
  });
  Zip(d / "moved.zip", counts, moved.en, moved.hd, moved.am);
  // Written directly because Zip would leave the empty tables out, and the archive would then be
  // refused for lacking them, a different case.
  ASSERT_EQ(zipwriter::Write(d / "hollow.zip",
                             {{"counts", counts, {}}, {"EN.dat", "", {}}, {"HD.dat", "", {}}, {"AM.dat", "", {}}}),
            "");
  const Tables good = Weekly(20);
  // The fourth value makes EN.dat a link to that path rather than a file with rows.
  ASSERT_EQ(zipwriter::Write(d / "linked.zip", {{"counts", counts, {}},
                                                {"EN.dat", "", {}, "/var/uls/EN.dat"},
                                                {"HD.dat", good.hd, {}},
                                                {"AM.dat", good.am, {}}}),
            "");
  // One row of 20 with a '|' that folds nowhere: 5 %.
  const Tables odd = Weekly(20, [](int i, const std::string& row) {
    std::string r = row;
    return i == 7 ? r.replace(r.find("ROW"), 3, "R|OW") : r;
  });
  Zip(d / "odd.zip", counts, odd.en, odd.hd, odd.am);
  // EN.dat has the 20 lines stated, HD.dat 20 where 25 are stated, so the message must pick out
  // HD.dat.
  Zip(d / "short.zip", counts + "     20 /ulsdata/amat/EN.dat\r\n     25 /ulsdata/amat/HD.dat\r\n", good.en, good.hd,
      good.am);
  // Table names are matched without regard to case, so EN.dat and en.dat are the same table twice,
  // even with the same rows in both.
  ASSERT_EQ(zipwriter::Write(d / "twice.zip", {{"counts", counts, {}},
                                               {"EN.dat", good.en, {}},
                                               {"HD.dat", good.hd, {}},
                                               {"AM.dat", good.am, {}},
                                               {"en.dat", good.en, {}}}),
            "");
  // A good disc comes first, so that each refusal has something to preserve.
  ASSERT_EQ(Make({"--uls", "l_amat.zip"}).status, 0);
  const std::string before = ReadFile(DiscFile(disc_));
  struct Case {
    std::string archive;
    std::string message;
    int forced;  // the status with --force, which writes it where it can be read
  } cases[] = {
      {"moved.zip",
       "the import would write no station (20 EN.dat rows, 20 HD.dat rows, 20 AM.dat rows read); 20 of 20 EN.dat "
       "rows rejected or folded, more than 1 %: the layout of the licence files may have changed",
       0},
      {"hollow.zip",
       "the import would write no station (0 EN.dat rows, 0 HD.dat rows, 0 AM.dat rows read): the layout of the "
       "licence files may have changed",
       0},
      {"linked.zip",
       "linked.zip is not a licence archive: its EN.dat is not a file (a link or a folder); nothing "
       "written",
       1},
      {"odd.zip",
       "1 of 20 EN.dat rows rejected or folded, more than 1 %: the layout of the licence files may have "
       "changed",
       0},
      {"short.zip", "HD.dat in short.zip holds 20 lines where its counts file states 25: the download was cut short",
       0},
      {"twice.zip", "twice.zip holds EN.dat twice, as EN.dat and en.dat; refused; nothing written", 1},
  };
  for (const Case& c : cases) {
    ChildResult r = Make({"--uls", c.archive});
    EXPECT_EQ(r.status, 1) << c.archive;
    EXPECT_NE(r.err.find("mkcalldb: " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(DiscFile(disc_)), before) << c.archive;
    // Besides having the same bytes, the old disc must still answer.
    EXPECT_EQ(Answer("K1KEP"), " K1KEP  E  (06)  2031\r\nDEE   KEEP \r\n13 SAME ST\r\nSAMETOWN, MA 01001\r\n");
    r = Make({"--uls", c.archive, "--force"});
    EXPECT_EQ(r.status, c.forced) << c.archive << r.err;
    // Still refused with --force, because the archive cannot be read at all; the disc is unchanged
    // and needs no restoring.
    if (c.forced != 0) continue;
    EXPECT_NE(r.err.find("mkcalldb: written as --force asks, though "), std::string::npos) << r.err;
    // With the fields moved or the tables empty there is no station to find, even though the disc
    // was written. The other two archives keep licence 8, whose answer begins " K2AI" in its first
    // five characters.
    EXPECT_EQ(Answer("K2AIA").substr(0, 5), c.archive == "moved.zip" || c.archive == "hollow.zip" ? "call:" : " K2AI");
    // Puts the good disc back for the next case. The comparison with `before` relies on the same
    // weekly giving the same bytes each time.
    ASSERT_EQ(Make({"--uls", "l_amat.zip"}).status, 0);
  }
}

// A weekend's daily holds its counts file alone; a day without a daily is
// told; members are read by their names at the top of the archive.
TEST_F(UlsArchives, DailiesOfCountsAloneMissingDaysAndMembersByName) {
  const ScratchDir& d = *dir_;
  // Its date still counts: it takes its place among the dailies and marks how far the days are
  // expected to be covered.
  ASSERT_EQ(zipwriter::Write(d / "l_am_wed.zip", {{"counts",
                                                   "File Creation Date: Wed Jun  5 05:00:00 EDT 2024\r\n"
                                                   "      0 /ulsdata/am/EN.dat\r\n",
                                                   {}}}),
            "");
  ChildResult r = Make({"--uls", "l_amat.zip", "l_am_wed.zip", "l_am_mon.zip", "l_am_tue.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find("read ")),
            "weekly l_amat.zip of 2024-06-02\n"
            "daily l_am_mon.zip of 2024-06-03, applied\n"
            "daily l_am_tue.zip of 2024-06-04, applied\n"
            "daily l_am_wed.zip of 2024-06-05, applied: its counts file alone, no rows\n");
  EXPECT_EQ(Answer("K1CHG"), " K1CHG  E  (06)  2031\r\nANN   CHANGE \r\n3 NEWER AVE\r\nNEWERTOWN, MA 01001\r\n");
  r = Make({"--uls", "l_amat.zip", "l_am_wed.zip", "l_am_mon.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  // From the weekly of 2 June to the last daily of 5 June, only the 4th has no archive. The
  // warning is the first line and does not stop the import.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "mkcalldb: warning: no daily given for 2024-06-04: licences changed that day may be stale\n");
  EXPECT_EQ(Answer("K1CHG"), " K1CHG  E  (06)  2031\r\nANN   CHANGE \r\n2 NEW ST\r\nNEWTOWN, MA 01001\r\n");
  r = Make({"--uls", "l_amat.zip", "l_am_wed.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Days are counted from the weekly's date, so the 3rd is missed as well as the 4th, and the
  // wording turns to the plural.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "mkcalldb: warning: no daily given for 2024-06-03, 2024-06-04: licences changed those days may be "
            "stale\n");
  EXPECT_EQ(Answer("K1CHG"), " K1CHG  E  (06)  2031\r\nANN   CHANGE \r\n1 OLD RD\r\nOLDTOWN, MA 01001\r\n");
  // A junk copy of a table inside a folder, before the real one.
  const Tables good = Weekly(3);
  // Only the street differs, OLD for ELM, so the answer shows which of the two EN.dat members was
  // read.
  const Tables junk = Weekly(3, [](int, const std::string& row) {
    std::string r = row;
    return r.replace(r.find("ELM"), 3, "OLD");
  });
  // The copy in the folder comes first, so taking the first member with a matching file name would
  // pick the wrong one. The dated counts file in a folder must not give the archive a date either:
  // the weekly is reported as undated.
  ASSERT_EQ(zipwriter::Write(d / "junk.zip", {{"junk/old/EN.dat", junk.en, {}},
                                              {"EN.dat", good.en, {}},
                                              {"HD.dat", good.hd, {}},
                                              {"old/counts", "created 01/01/2020", {}},
                                              {"AM.dat", good.am, {}}}),
            "");
  r = Make({"--uls", "junk.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find("read ")),
            "weekly junk.zip, undated\n"
            "ignored junk/old/EN.dat in junk.zip: not at the archive's top level\n"
            "ignored old/counts in junk.zip: not at the archive's top level\n");
  EXPECT_EQ(Answer("K2AAA"), " K2AAA  E  (06)  2031\r\nAL   ROW100 \r\n100 ELM ST\r\nTOWN, MA 01001\r\n");
}

// A table that inflates past 2 GiB holds no licence data: refused while it
// is read, the disc kept.
TEST_F(UlsArchives, AMemberInflatingPast2GiBIsRefused) {
  const std::string zeros(1 << 20, '\0');
  // The last value repeats the 1 MiB of zeros 2049 times, one more than the 2048 that make 2 GiB,
  // without the test holding that much in memory.
  ASSERT_EQ(zipwriter::Write(dir_->path() + "/bomb.zip",
                             {{"counts", "File Creation Date: 06/03/2024\r\n", {}}, {"EN.dat", zeros, {}, {}, 2049}}),
            "");
  ASSERT_EQ(Make({"--uls", "l_amat.zip"}).status, 0);
  const std::string before = ReadFile(DiscFile(disc_));
  const ChildResult r = Make({"--uls", "l_amat.zip", "bomb.zip"});
  EXPECT_EQ(r.status, 1);
  // The whole error text is this one message: nothing about the weekly or the dailies is printed
  // before the refusal.
  EXPECT_EQ(r.err,
            "mkcalldb: EN.dat in bomb.zip inflates past 2 GiB, more than any licence table holds: refused; nothing "
            "written\n");
  EXPECT_EQ(ReadFile(DiscFile(disc_)), before);
  EXPECT_EQ(Answer("K1KEP"), " K1KEP  E  (06)  2031\r\nDEE   KEEP \r\n13 SAME ST\r\nSAMETOWN, MA 01001\r\n");
}

}  // namespace
