#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "qlook/lookup.h"
#include "tests/qlook/support.h"

namespace {

// A head whose line ends before its drive (an empty first line, then ':' as
// the second byte) once named the bytes after the cut as the path, so the
// lookup searched a file the path file never named.
TEST(PathFileRegress, NothingAfterTheCutIsThePath) {
  TempDir dir;
  char home[4096];
  ASSERT_NE(getcwd(home, sizeof home), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  WriteFile(dir / "rec/calls.129", std::string(3 * RecordSize, ' '));
  for (const char* head : {"\n:rec/calls.129", "\r:rec/calls.129", "\r\n:rec/calls.129"}) {
    WriteFile(dir / "cdb0/quorbit.129", head);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(OpenCallDatabase()) << head;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n*** Could not open Quorbit file\r\n");
    CloseText(Database);
  }
  ASSERT_EQ(chdir(home), 0);
}

}  // namespace
