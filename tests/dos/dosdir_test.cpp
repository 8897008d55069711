/*
 * Checks changing and reading the current directory, searching a path list for a program,
 * expanding names and testing for files, all against a real directory tree. The fixture makes a
 * scratch directory current before each test, so relative names resolve inside it and dir_ is the
 * prefix expected of absolute results. Names are mostly asked for in another case than they have
 * on disk.
 */
#include "dos/dosdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/dos/dostest.h"

namespace {

using testsupport::WriteFile;

std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// The mode is set by chmod because the umask does not cut it, unlike a mode given at creation. A
// failed assertion here leaves only this helper, and the calling test goes on.
void MakeProgram(const std::string& path, mode_t mode = 0755) {
  WriteFile(path, "#!/bin/sh\n");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

class DosDirTest : public dostest::ScratchDir {};

TEST_F(DosDirTest, ChDirChangesOrLeavesTheDirectoryAsItWas) {
  ASSERT_EQ(mkdir("Disc", 0755), 0);
  ASSERT_EQ(mkdir("Disc/CDB0", 0755), 0);
  WriteFile("file", "x");
  const std::string start = Cwd();
  struct Case {
    const char* path;
    int code;
  };
  // A drive letter gives 15 even where the rest names an existing directory, as in "d:disc". A
  // plain file gives 3, just as a missing name does.
  const Case failing[] = {
      {"G:", 15}, {"G:\\DATA", 15}, {"d:disc", 15}, {"missing", 3}, {"file", 3}, {"disc/none", 3},
  };
  for (const Case& c : failing) {
    EXPECT_EQ(dos::ChDir(c.path), c.code) << c.path;
    EXPECT_EQ(Cwd(), start) << c.path;
  }
  EXPECT_EQ(dos::ChDir("disc\\cdb0"), 0);
  EXPECT_EQ(Cwd(), start + "/Disc/CDB0");
  EXPECT_EQ(dos::ChDir(start.c_str()), 0);
  EXPECT_EQ(dos::ChDir(""), 0);  // an empty start directory is the root
  EXPECT_EQ(Cwd(), "/");
}

TEST_F(DosDirTest, GetDirGivesTheDirectoryAsOnDisk) {
  dos::PathText dir;
  dos::GetDir(dir);
  EXPECT_EQ(std::string(dir.CStr()), Cwd());
  ASSERT_EQ(chdir("/"), 0);
  dos::GetDir(dir);
  EXPECT_EQ(std::string(dir.CStr()), "/");
}

TEST_F(DosDirTest, FSearchTriesEachPathEntryAndTheCurrentDirectoryOnlyWhereNamed) {
  for (const char* d : {"bin one", "bin two", "empty", "noexec", "isdir"}) ASSERT_EQ(mkdir(d, 0755), 0);
  MakeProgram("bin two/QLOOK");
  MakeProgram("noexec/qlook", 0644);
  ASSERT_EQ(mkdir("isdir/qlook", 0755), 0);
  const std::string d = dir_;
  dos::PathText found;
  // Each entry before the last must be passed over: no such name, no execute permission, a
  // directory, nothing. The slash ending the last entry is not doubled in the result.
  dos::FSearch("qlook", ("empty:" + d + "/noexec:" + d + "/isdir:" + d + "/bin one:" + d + "/bin two/").c_str(), found);
  EXPECT_EQ(std::string(found.CStr()), d + "/bin two/QLOOK");  // blanks and case kept

  // The text still holds the previous hit, so this also shows that a failed search empties it.
  dos::FSearch("qlook", (d + "/noexec:" + d + "/isdir").c_str(), found);
  EXPECT_TRUE(found.Empty());

  // A program dropped into the current directory is not run by chance.
  MakeProgram("qlook");
  dos::FSearch("qlook", (d + "/bin two").c_str(), found);
  EXPECT_EQ(std::string(found.CStr()), d + "/bin two/QLOOK");
  dos::FSearch("qlook", (d + "/noexec::" + d + "/bin two").c_str(), found);
  EXPECT_EQ(std::string(found.CStr()), "qlook");  // an empty entry names it
  dos::FSearch("qlook", (d + "/noexec").c_str(), found);
  EXPECT_TRUE(found.Empty());
}

TEST_F(DosDirTest, FExpandGivesAnAbsolutePathAsOnDisk) {
  ASSERT_EQ(mkdir("Radio", 0755), 0);
  WriteFile("Radio/TOLV.LBL", "x");
  struct Case {
    const char* path;
    std::string full;
  };
  // The first name has no match at the top level and keeps its typed case. A ".." at the root
  // stays there, so "/usr/../../tmp" gives "/tmp".
  const Case cases[] = {
      {"tolv.lbl", dir_ + "/tolv.lbl"},
      {"radio/tolv.lbl", dir_ + "/Radio/TOLV.LBL"},
      {"./radio/../RADIO/./Tolv.lbl", dir_ + "/Radio/TOLV.LBL"},
      {"radio\\tolv.lbl", dir_ + "/Radio/TOLV.LBL"},
      {"/usr/../../tmp", "/tmp"},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    dos::PathText full;
    dos::FExpand(c.path, full);
    EXPECT_EQ(std::string(full.CStr()), c.full) << c.path;
  }
}

TEST_F(DosDirTest, FileExistsCountsFilesOnly) {
  WriteFile("TOLV.LBL", "x");
  ASSERT_EQ(mkdir("LABRIX.LBL", 0755), 0);
  EXPECT_TRUE(dos::FileExists("tolv.lbl"));
  EXPECT_FALSE(dos::FileExists("labrix.lbl"));
  EXPECT_FALSE(dos::FileExists("temp.dat"));
}

}  // namespace
