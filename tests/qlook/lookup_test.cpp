#include "qlook/lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/qlook/disc.h"
#include "tools/calldb/generator.h"
#include "tools/calldb/recordfile.h"

namespace {

TEST(BuildSearchKeyTest, KeysCallsOrRefusesThem) {
  struct Case {
    std::string call;
    bool proper;
    std::string key;  // up to and with its NUL
  };
  const Case cases[] = {
      {"qr2xyz", true, std::string("QR2XYZ \0", 8)},
      {"Q3VW", true, std::string(" Q3VW  \0", 8)},
      {"7QZ", true, std::string("  7QZ  \0", 8)},
      {"QR2", true, std::string("QR2    \0", 8)},
      {"QR2ABCDE", true, std::string("QR2ABCDE\0", 9)},
      {"QZ", true, std::string("QZ\0", 3)},
      {"Q", true, std::string(" Q\0", 3)},
      {"", true, std::string("  \0", 3)},
      {"q-2\xe9z", true, std::string("Q-2\xe9Z  \0", 8)},  // only a-z change case
      {"K2 A", true, std::string(" K2 A  \0", 8)},
      {"QRS2AB", false, ""},
      {"QRST", false, ""},
      {" QR2XYZ", false, ""},  // a leading blank is a character
  };
  for (const Case& c : cases) {
    std::strcpy(LineBuffer, c.call.c_str());
    ASSERT_EQ(BuildSearchKey(), c.proper) << c.call;
    if (c.proper) {
      EXPECT_EQ(std::string(SearchKey, c.key.size()), c.key) << c.call;
    }
  }
}

TEST(BuildSearchKeyTest, TheLongestLineFitsTheKey) {
  std::string line(LineMax, 'A');
  line[0] = '0';
  std::strcpy(LineBuffer, line.c_str());
  ASSERT_TRUE(BuildSearchKey());
  EXPECT_EQ(std::string(SearchKey), "  " + line);
}

class OpenCallDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    CloseText(Database);
    ASSERT_EQ(chdir(home_), 0);
  }
  ScratchDir dir_;
  char home_[4096];
};

// The search covers RecordCount records, or every whole record of a file
// that holds more (the size comes from the file's metadata).
TEST_F(OpenCallDatabaseTest, CountsRecordsOnlyBeyondTheDesignedCount) {
  struct Case {
    long size;
    std::int32_t count;
  };
  const Case cases[] = {
      {0, RecordCount},
      {1000L * 129, RecordCount},
      {515000L * 129, RecordCount},
      {515001L * 129 - 1, RecordCount},
      {515001L * 129, 515001},
      {800000L * 129 + 128, 800000},
  };
  WriteFile(dir_ / "CDB0/QUORBIT.129", "");
  for (const Case& c : cases) {
    ASSERT_EQ(truncate((dir_ / "CDB0/QUORBIT.129").c_str(), c.size), 0);
    ASSERT_TRUE(OpenCallDatabase());
    EXPECT_EQ(SearchCount, c.count) << c.size;
    CloseText(Database);
  }
}

TEST_F(OpenCallDatabaseTest, SearchesALargerFileWhole) {
  const std::uint32_t count = 800000;
  std::vector<Record> records;
  records.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) records.push_back(MakeRecord(GeneratedStation(n)));
  std::string bytes;
  bytes.reserve(count * kRecordSize);
  for (const Record& r : records) bytes.append(r.data(), r.size());
  WriteFile(dir_ / "cdb0/quorbit.129", bytes);
  ASSERT_TRUE(OpenCallDatabase());
  ASSERT_EQ(SearchCount, 800000);
  for (std::uint32_t n : {0u, 514999u, 515000u, 650000u, 799999u}) {
    CallKey6 key;
    ASSERT_TRUE(KeyOfCall(GeneratedStation(n).call, key));
    std::string text(key.begin(), key.end());
    std::uint32_t before = Database.reads;
    EXPECT_EQ(FindCall(Database, RecordBuffer, text.c_str(), SearchCount), static_cast<std::int32_t>(n));
    EXPECT_LE(Database.reads - before, 20u);
  }
}

TEST_F(OpenCallDatabaseTest, FollowsAPathFileOneStepOnly) {
  std::vector<Record> records{MakeRecord(GeneratedStation(0))};
  std::string record(records[0].data(), kRecordSize);
  WriteFile(dir_ / "Data/Disc/CDB0/QUORBIT.129", record);
  WriteFile(dir_ / "other/x", "G:\\Data\\Disc\\cdb0\\quorbit.129\r\n");
  struct Case {
    std::string head;
    bool opens;
  };
  const Case cases[] = {
      {"G:\\Data\\Disc\\cdb0\\quorbit.129\r\n", true},
      {"G:\\Data\\Disc\\cdb0\\quorbit.129", true},
      {"g:/data/disc/cdb0/QUORBIT.129\rjunk", true},
      {"G:Data\\Disc\\CDB0\\QUORBIT.129\njunk", true},
      {dir_ / "Data/Disc/CDB0/QUORBIT.129\n", true},
      {"G:\\other\\x", true},  // a second path file is read as records
      {"G:\\Data\\none", false},
      {"G:\\", false},
      {"G:\\Data", false},  // a directory
      // The line is cut before its second byte, which is still ':': the
      // path is the empty text, not what follows the cut. (A head whose
      // line ends before its drive once named the bytes after the cut as
      // the path, so the lookup searched a file the path file never named.)
      {"\n:Data\\Disc\\cdb0\\quorbit.129", false},
      {"\r:Data\\Disc\\cdb0\\quorbit.129", false},
      {"\r\n:Data\\Disc\\cdb0\\quorbit.129", false},
      {std::string("\0:Data\\Disc\\cdb0\\quorbit.129", 28), false},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "cdb0/quorbit.129", c.head);
    bool opened = false;
    const std::string said = testsupport::CaptureOutput(1, [&] { opened = OpenCallDatabase(); });
    EXPECT_EQ(opened, c.opens) << c.head;
    EXPECT_EQ(said, c.opens ? "" : "\r\n*** Could not open Quorbit file\r\n") << c.head;
    CloseText(Database);
  }
}

}  // namespace
