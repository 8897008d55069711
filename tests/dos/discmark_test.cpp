#include "dos/discmark.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/dos/dostest.h"

namespace {

using testsupport::WriteFile;

class DiscMarkTest : public dostest::ScratchDir {};

TEST_F(DiscMarkTest, FindsTheMarkWhateverItsCase) {
  ASSERT_TRUE(WriteFile("plain/cdb0/quorbit.129", ""));
  ASSERT_TRUE(WriteFile("sample/cdb0/quorbit.129", ""));
  ASSERT_TRUE(WriteFile("sample/cdb0/sample", "x"));
  ASSERT_TRUE(WriteFile("cd/CDB0/SAMPLE", "x"));
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_TRUE(WriteFile("folder/cdb0/sample/file", "x"));  // a folder is no mark
  EXPECT_FALSE(dos::IsSampleDisc("plain"));
  EXPECT_TRUE(dos::IsSampleDisc("sample"));
  EXPECT_TRUE(dos::IsSampleDisc((dir_ + "/cd").c_str()));
  EXPECT_FALSE(dos::IsSampleDisc("folder"));
  EXPECT_FALSE(dos::IsSampleDisc("missing"));
}

}  // namespace
