// The test-support library's own rules, where a slip would hide faults in
// the tests that build on it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "pc/pc.h"
#include "pc/testdevices.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

namespace {

TEST(EmulatedScreen, FollowsTheModeByteAndColumns) {
  pc::test::TestMachine m;
  m.Start();
  pc::PokeWord(0xB800, (1 * 80 + 2) * 2, 0x1E41);  // column 3, row 2
  testsupport::Shot s = testsupport::EmulatedScreen();
  EXPECT_EQ(s.Char(3, 2), 'A');
  EXPECT_EQ(s.Attr(3, 2), 0x1E);
  EXPECT_EQ(s.Text(2, 2, 4), " A ");
  EXPECT_EQ(s.Attrs(2, 3, 3), "\x1E");
  pc::PokeByte(pc::kBiosSeg, pc::kBdaMode, 7);
  pc::PokeWord(0xB000, 0, 0x0742);
  EXPECT_EQ(testsupport::EmulatedScreen().Char(1, 1), 'B');
  pc::PokeByte(pc::kBiosSeg, pc::kBdaColumns, 40);
  pc::PokeWord(0xB000, 40 * 2, 0x07DB);  // column 1, row 2 at 40 columns
  s = testsupport::EmulatedScreen();
  EXPECT_EQ(s.cols, 40);
  EXPECT_EQ(s.Glyphs(2, 1, 1), "█");
}

TEST(ScratchDir, GoesWithWhatATestLeftReadOnly) {
  std::string path;
  {
    testsupport::ScratchDir dir;
    path = dir.path();
    ASSERT_TRUE(testsupport::WriteFile(dir / "a/b/file", "x"));
    chmod((dir / "a/b").c_str(), 0500);
    chmod((dir / "a").c_str(), 0);
  }
  EXPECT_FALSE(testsupport::Exists(path));
}

TEST(RunChild, TakesOutputAndStatusAndKillsALateChild) {
  const testsupport::ChildResult r = testsupport::RunChild({"sh", "-c", "cat; echo err >&2; exit 3"}, "/", "in");
  EXPECT_EQ(r.out, "in");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.status, 3);
  const testsupport::ChildResult late = testsupport::RunChild({"sleep", "10"}, "/", "", 100);
  EXPECT_TRUE(late.timed_out);
  EXPECT_EQ(late.status, 128 + 9);
}

}  // namespace
