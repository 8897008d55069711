/*
 * Checks path lookup that matches names whatever their ASCII case, and the test for whether two
 * paths mean one file, against real files in a scratch directory. The fixture builds files below a
 * root, resolves a path through the code under test and strips the root again, so cases can be
 * written as short paths. Later tests use bare names, some after entering a scratch directory, and
 * cover buffers too small for the result.
 */
#include "dos/names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

class NamesTest : public ::testing::Test {
 protected:
  void MakeFile(const std::string& rel) { testsupport::WriteFile(scratch_ / rel, "x"); }
  void MakeDir(const std::string& rel) { ASSERT_EQ(mkdir((root_ + "/" + rel).c_str(), 0755), 0); }
  // The path carries its own leading separator, which lets a case start with '\\' or "//". A
  // result that no longer begins with the root comes back whole, so the comparison fails and shows
  // it.
  std::string Resolve(const std::string& rel) {
    char out[names::kPathMax];
    EXPECT_TRUE(names::Resolve((root_ + rel).c_str(), out, sizeof out));
    std::string s = out;
    return s.substr(0, root_.size()) == root_ ? s.substr(root_.size()) : s;
  }
  testsupport::ScratchDir scratch_;
  // Declared after scratch_ because members are initialised in declaration order and this one
  // reads scratch_.
  std::string root_ = scratch_.path();
};

TEST_F(NamesTest, ResolvesEachComponentIgnoringCase) {
  MakeDir("CDB0");
  MakeFile("CDB0/QUORBIT.129");
  EXPECT_EQ(Resolve("/cdb0/quorbit.129"), "/CDB0/QUORBIT.129");
  EXPECT_EQ(Resolve("\\cdb0\\Quorbit.129"), "/CDB0/QUORBIT.129");
}

TEST_F(NamesTest, ExactNameWinsThenSmallestCaseMatch) {
  MakeFile("temp.dat");
  MakeFile("TEMP.DAT");
  MakeFile("Temp.dat");
  EXPECT_EQ(Resolve("/Temp.dat"), "/Temp.dat");
  // No file has exactly this name. TEMP.DAT beats Temp.dat at the second byte, 'E' (0x45) against
  // 'e' (0x65).
  EXPECT_EQ(Resolve("/temp.DAT"), "/TEMP.DAT");  // 'T' (0x54) sorts below 't'
}

TEST_F(NamesTest, MissingComponentsKeepTheirWrittenNames) {
  MakeDir("Sub");
  EXPECT_EQ(Resolve("/sub/labrix.lbl"), "/Sub/labrix.lbl");
  EXPECT_EQ(Resolve("/none/Deeper/x"), "/none/Deeper/x");
}

// A POSIX path naming one of the programs' own files: only its last name is
// matched whatever its case, in the folder as written.
TEST_F(NamesTest, ResolveLastMatchesTheLastNameAloneInTheFolderAsWritten) {
  MakeDir("Run");
  MakeFile("Run/tolv.lbl");
  MakeFile("Run/Tolv.Lbl");
  MakeFile("Run/LABRIX.LBL");
  const struct {
    std::string path, resolved;
  } cases[] = {
      {"/Run/TOLV.LBL", "/Run/Tolv.Lbl"},  // the smallest match
      {"/Run/tolv.lbl", "/Run/tolv.lbl"},  // the exact name
      {"/run/TOLV.LBL", "/run/TOLV.LBL"},  // the folder is not matched
      {"/Run/labrix.prt", "/Run/labrix.prt"},
      {"/Run\\labrix.lbl", "/Run\\labrix.lbl"},  // '\\' is a character of the name
      {"/Run/", "/Run/"},
  };
  for (const auto& c : cases) {
    char out[names::kPathMax];
    ASSERT_TRUE(names::ResolveLast((root_ + c.path).c_str(), out, sizeof out)) << c.path;
    EXPECT_EQ(std::string(out), root_ + c.resolved) << c.path;
  }
  // The working directory belongs to the whole process, so it is put back straight after the
  // lookup of a name with no folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/Run");
  char out[names::kPathMax];
  EXPECT_TRUE(names::ResolveLast("labrix.lbl", out, sizeof out));
  std::filesystem::current_path(before);
  EXPECT_STREQ(out, "LABRIX.LBL");
  char small[8];
  EXPECT_FALSE(names::ResolveLast("abcdefghij", small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST_F(NamesTest, DotsAndRepeatedSeparatorsPassThrough) {
  MakeDir("A");
  MakeFile("A/f");
  EXPECT_EQ(Resolve("//a//./F"), "/A/./f");
  // ".." is kept rather than folded away, and the component after it is matched again.
  EXPECT_EQ(Resolve("/a/../a/f"), "/A/../A/f");
}

TEST(Names, TooLongResultFailsEmpty) {
  char out[8];
  EXPECT_FALSE(names::Resolve("abcdefghij", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(names::Resolve("abc", out, sizeof out));
}

TEST(Names, SameButCase) {
  EXPECT_TRUE(names::SameButCase("TOLV.LBL", "tolv.lbl"));
  EXPECT_FALSE(names::SameButCase("TOLV.LBL", "tolv.lb"));
  // These bytes differ by 0x20, as an ASCII letter and its other case do, so folding by that bit
  // alone would match them.
  EXPECT_FALSE(names::SameButCase("\xc9", "\xe9"));  // only ASCII folds
}

TEST(Names, TwoNamesAreOneTargetWhetherOrNotItExistsYet) {
  testsupport::ScratchDir dir;
  std::filesystem::create_directory(dir / "SUB");
  testsupport::WriteFile(dir / "SUB/OLD", "old");
  // One file under two unrelated names: comparing the paths as text could not find them equal.
  std::filesystem::create_hard_link(dir / "SUB/OLD", dir / "LINKED");
  std::filesystem::create_directory_symlink(dir / "SUB", dir / "ALIAS");
  dir.Enter();
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"new.lbl", "./new.lbl", true}, {"SUB/new", "ALIAS/new", true},         {"SUB/new", "SUB/../SUB/new", true},
      {"SUB/OLD", "LINKED", true},    {"new.lbl", "new.LBL", false},          {"new.lbl", "SUB/new.lbl", false},
      {"SUB/OLD", "SUB/new", false},  {"MISSING/new", "MISSING/new2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    EXPECT_EQ(names::SameTarget(c.a, c.b), c.same);
    // The answer must not depend on the order of the arguments.
    EXPECT_EQ(names::SameTarget(c.b, c.a), c.same);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "new.lbl")) << "nothing made";
}

}  // namespace
