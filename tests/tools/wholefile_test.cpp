// Files read whole, on real files in a scratch folder: what each kind of
// reader takes, the bound, and that a failed read leaves nothing behind.
#include "tools/wholefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WriteFile;
using wholefile::Failed;
using wholefile::Takes;

TEST(WholeFileTest, EachReaderTakesWhatItSays) {
  ScratchDir dir;
  WriteFile(dir / "file", std::string("a\0b\r\n", 5));
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  // No writer ever opens it: a reader that waited for one would hang here.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    Takes takes;
    Failed failed;
    const char* why;
  };
  const Case cases[] = {
      {dir / "file", Takes::kRegularOnly, Failed::kNothing, ""},
      {dir / "file", Takes::kAnyReadable, Failed::kNothing, ""},
      {dir / "none", Takes::kRegularOnly, Failed::kSystem, "No such file or directory"},
      {dir / "file/x", Takes::kAnyReadable, Failed::kSystem, "Not a directory"},
      {dir / "folder", Takes::kRegularOnly, Failed::kFolder, "is a folder"},
      {dir / "folder", Takes::kAnyReadable, Failed::kSystem, "Is a directory"},
      {dir / "fifo", Takes::kRegularOnly, Failed::kNotRegular, "is not a regular file"},
      {"/dev/null", Takes::kRegularOnly, Failed::kNotRegular, "is not a regular file"},
      {"/dev/null", Takes::kAnyReadable, Failed::kNothing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes = "left over";
    const wholefile::Result read = wholefile::Read(c.path.c_str(), c.takes, bytes);
    EXPECT_EQ(read.failed, c.failed);
    EXPECT_EQ(wholefile::Why(read, "tool"), c.why);
    if (c.failed != Failed::kNothing) {
      EXPECT_EQ(bytes, "");
    }
  }
  std::string bytes;
  ASSERT_TRUE(wholefile::Read((dir / "file").c_str(), Takes::kRegularOnly, bytes));
  EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
}

TEST(WholeFileTest, APipeIsReadToItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text(100000, 'x');  // more than the pipe holds: read while it is written
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(fds[0]);
    const bool all = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(all ? 0 : 1);
  }
  close(fds[1]);
  std::string bytes;
  const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
  EXPECT_TRUE(wholefile::Read(path.c_str(), Takes::kAnyReadable, bytes));
  EXPECT_EQ(bytes, text);
  close(fds[0]);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(status, 0);
}

// A file one byte over the bound is refused before any of it is read or
// room is made for it (a sparse file: it holds no data).
TEST(WholeFileTest, AFileOverTheBoundIsRefusedUnread) {
  ScratchDir dir;
  WriteFile(dir / "big", "");
  ASSERT_EQ(truncate((dir / "big").c_str(), static_cast<off_t>(wholefile::kMaxBytes) + 1), 0);
  for (const Takes takes : {Takes::kRegularOnly, Takes::kAnyReadable}) {
    std::string bytes;
    const wholefile::Result read = wholefile::Read((dir / "big").c_str(), takes, bytes);
    EXPECT_EQ(read.failed, Failed::kTooLarge);
    EXPECT_EQ(wholefile::Why(read, "mkcalllist"), "larger than 1 GiB, the most mkcalllist reads");
    EXPECT_LT(bytes.capacity(), 1000u);
  }
}

}  // namespace
