#include "dos/discmark.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/dos/dostest.h"

namespace {

using testsupport::WriteFile;

class DiscMarkTest : public dostest::ScratchDir {};

// The mark lies beside the record file searched, whatever its case: the
// disc's database, or the file its path file names.
TEST_F(DiscMarkTest, FindsTheMarkBesideTheRecordFileSearched) {
  ASSERT_TRUE(WriteFile("plain/cdb0/quorbit.129", "K0AAA"));
  ASSERT_TRUE(WriteFile("sample/cdb0/quorbit.129", "K0AAA"));
  ASSERT_TRUE(WriteFile("sample/cdb0/sample", "x"));
  ASSERT_TRUE(WriteFile("cd/CDB0/QUORBIT.129", "K0AAA"));
  ASSERT_TRUE(WriteFile("cd/CDB0/SAMPLE", "x"));
  ASSERT_TRUE(WriteFile("linked/cdb0/quorbit.129", dir_ + "/cd/CDB0/QUORBIT.129\r\n"));
  ASSERT_TRUE(WriteFile("drive/cdb0/quorbit.129", "G:\\DATA\\QUORBIT.129\r\n"));
  ASSERT_TRUE(WriteFile("drive/data/quorbit.129", "K0AAA"));
  ASSERT_TRUE(WriteFile("drive/cdb0/sample", "x"));  // not beside the record file
  ASSERT_TRUE(WriteFile("folder/cdb0/quorbit.129", "K0AAA"));
  ASSERT_TRUE(WriteFile("folder/cdb0/sample/file", "x"));  // a folder is no mark
  ASSERT_TRUE(WriteFile("nodisc/cdb0/sample", "x"));
  // A disc whose record file is a symbolic link to the sample's.
  ASSERT_EQ(mkdir((dir_ + "/symlinked").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ + "/symlinked/cdb0").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir_ + "/sample/cdb0/quorbit.129").c_str(), (dir_ + "/symlinked/cdb0/quorbit.129").c_str()), 0);
  const struct {
    const char* disc;
    bool sample;
  } cases[] = {{"plain", false}, {"sample", true},  {"cd", true},      {"linked", true},  {"symlinked", true},
               {"drive", false}, {"folder", false}, {"nodisc", false}, {"missing", false}};
  for (const auto& c : cases) EXPECT_EQ(dos::IsSampleDisc(c.disc), c.sample) << c.disc;
}

}  // namespace
