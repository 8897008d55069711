// mkcalldb --uls run as the real executable on a hand-made dump, then the
// real qlook looking the stations up on the disc it wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/qlook/disc.h"
#include "tests/support/pty.h"
#include "tests/tools/calldb/uls_fixture.h"

namespace {

std::string Answer(const std::string& disc, const std::string& call) { return ulstest::Answer(QLOOK_PATH, disc, call); }

class UlsDiscTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    made_ = new ChildResult(RunChild({MKCALLDB_PATH, *dir_ / "disc", "--uls", ULS_DATA}, "/"));
  }
  static void TearDownTestSuite() {
    delete made_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static ChildResult* made_;
};
ScratchDir* UlsDiscTest::dir_;
ChildResult* UlsDiscTest::made_;

TEST_F(UlsDiscTest, SummaryTellsWhatWasReadWrittenAndSkipped) {
  ASSERT_EQ(made_->status, 0) << made_->err;
  // Not a terminal: no progress, only the one warning and the summary.
  EXPECT_EQ(made_->err,
            "mkcalldb: call \"KAB1CD\" (identifier 3000030) cannot be keyed: skipped\n"
            "weekly " ULS_DATA
            ", undated\n"
            "read 22 EN.dat rows, 22 HD.dat rows, 15 AM.dat rows\n"
            "wrote 14 stations\n"
            "skipped 2 EN.dat rows with a wrong field count or cut short\n"
            "skipped 1 HD.dat row with a wrong field count or cut short\n"
            "skipped 1 AM.dat row with a wrong field count or cut short\n"
            "skipped 4 EN.dat rows without an active licence\n"
            "skipped 1 EN.dat row replaced by a later row of the same licence\n"
            "skipped 2 active licences without an EN.dat row\n"
            "skipped 1 station whose call cannot be keyed\n"
            "abbreviated 1 street and 1 name to fit\n"
            "shortened 1 first name to an initial\n"
            "1 station with a cut name, street or city (1 name, 1 street, 1 city)\n"
            "--report FILE lists this station\n");
  EXPECT_EQ(made_->out, "");
  EXPECT_EQ(ReadFile(DiscFile(*dir_ / "disc")).size(), 14u * 129);
}

TEST_F(UlsDiscTest, QlookFindsEveryStationOfEveryCallShape) {
  ASSERT_EQ(made_->status, 0) << made_->err;
  struct Case {
    const char* call;
    const char* lines;
  } cases[] = {
      {"K1A", " K1A  E  (05)  2033\r\nALICE B ADAMS \r\n1 ELM ST\r\nBOSTON, MA 02108\r\n"},
      {"w1ab", " W1AB  G  (11)  2029\r\nROBERT J SMITH JR\r\n22 OAK AVE\r\nHARTFORD, CT 06103\r\n"},
      // The later of two EN rows of one licence.
      {"N2ABC", " N2ABC  T  (01)  2030\r\nPAT   TURNER \r\n77 NEW PARK AVE\r\nTROY, NY 12180\r\n"},
      {"NA3X", "NA3X  E  (02)  2031\r\nKIM   LEE \r\n4 BAY ST\r\nDOVER, DE 19901\r\n"},
      {"AA4BB", "AA4BB  A  (03)  2032\r\nSAM   PARKER \r\n5 PEACH LN\r\nATLANTA, GA 30303\r\n"},
      {"KB5ABC", "KB5ABC  T  (04)  2034\r\nMARIA   GARCIA \r\n66 RIVER RD\r\nAUSTIN, TX 78701\r\n"},
      // A club: entity name with its club words shortened, no class, the PO
      // box as street.
      {"W6CLB", " W6CLB     (12)  2030\r\n   SILICON VALLEY ARC \r\nPO BOX 4711\r\nSAN JOSE, CA 95103\r\n"},
      // UTF-8 (a letter with a base, a letter without), Latin-1, quotes.
      {"KH6XYZ", "KH6XYZ  G  (08)  2028\r\nRENE   KA?AHUMANU \r\n8 LAVA RD\r\nHILO, HI 96720\r\n"},
      {"AL7Q", "AL7Q  N  (09)  2029\r\nHANS   MULLER \r\n3 BJORN WAY\r\nJUNEAU, AK 99801\r\n"},
      {"K7QUO", " K7QUO  E  (10)  2030\r\nROBERT BUD   O'NEIL \r\nTHE LODGE 9 PINE RD\r\nBOISE, ID 83702\r\n"},
      // The active one of two licences that held the call.
      {"K1ABC", " K1ABC  G  (07)  2035\r\nNEW   NEWMAN \r\n21 NOW RD\r\nSALEM, MA 01970\r\n"},
      // Fitted to the label: the first name as its initial, the street's
      // directional abbreviated and words of its name given up, the last
      // name and the city cut at their fields.
      {"W9LNG",
       " W9LNG  E  (12)  2031\r\nM X WOLFESCHLEGELSTEINHA III\r\n"
       "12345 N SOUTHWEST BOULEVARD OF\r\nRANCHO SANTA MARGARI, CA 92688\r\n"},
      // An HD row of ten fields; a station whose AM row was cut.
      {"N0HD", " N0HD  T  (06)  2031\r\nTEN   FIELDS \r\n41 ELD RD\r\nOMAHA, NE 68102\r\n"},
      {"W0AM", " W0AM     (06)  2031\r\nCUT   CLASS \r\n42 AM RD\r\nFARGO, ND 58102\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(*dir_ / "disc", c.call), c.lines) << c.call;
}

TEST_F(UlsDiscTest, InactiveAndMalformedLicencesAreNotOnTheDisc) {
  ASSERT_EQ(made_->status, 0) << made_->err;
  for (const char* call : {"K2OLD", "K3CAN", "K4TRM", "K0CUT", "K1BAR", "K9NIN"}) {
    EXPECT_EQ(Answer(*dir_ / "disc", call).substr(0, 5), "call:") << call;
  }
}

TEST(UlsImportRun, AMissingFileWritesNothing) {
  ScratchDir dir;
  WriteFile(dir / "dump/EN.dat", "");
  WriteFile(dir / "dump/HD.dat", "");
  ChildResult r = RunChild({MKCALLDB_PATH, dir / "disc", "--uls", dir / "dump"}, "/");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkcalldb: " + (dir / "dump") + " is not a licence archive: it lacks AM.dat; nothing written\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "disc"));
}

// On a terminal the import shows its progress on one line, cleared at the end.
TEST(UlsImportRun, ShowsProgressOnATerminal) {
  ScratchDir dir;
  testsupport::Pty t;
  ASSERT_TRUE(t.Start({MKCALLDB_PATH, dir / "disc", "--uls", ULS_DATA}));
  const int code = t.WaitExit(20000);
  const std::string& shown = t.Output();
  ASSERT_EQ(code, 0) << shown;
  std::size_t at = shown.find("\rreading EN.dat 100%");
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_LT(shown.rfind("\rreading"), shown.find("\r\033[K"));  // cleared after the last
  EXPECT_NE(shown.find("wrote 14 stations"), std::string::npos) << shown;
}

}  // namespace
