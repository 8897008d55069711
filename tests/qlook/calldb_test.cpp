#include "qlook/calldb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/qlook/disc.h"
#include "tools/calldb/generator.h"
#include "tools/calldb/recordfile.h"

namespace {

std::string Key(const std::string& call) {
  CallKey6 key;
  EXPECT_TRUE(KeyOfCall(call, key)) << call;
  return std::string(key.begin(), key.end());
}

std::string Bytes(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) bytes.append(r.data(), r.size());
  return bytes;
}

std::vector<Record> Generated(std::uint32_t count) {
  std::vector<Record> records;
  for (std::uint32_t n = 0; n < count; ++n) records.push_back(MakeRecord(GeneratedStation(n)));
  return records;
}

struct Search {
  std::int32_t found;
  std::uint32_t reads;
  std::string record;
};

Search Find(const std::string& path, const std::string& key, std::int32_t count) {
  TextFile file;
  EXPECT_TRUE(OpenText(file, path.c_str())) << path;
  char record[RecordSize] = {};
  std::int32_t found = FindCall(file, record, key.c_str(), count);
  Search s{found, file.reads, std::string(record, RecordSize)};
  CloseText(file);
  return s;
}

TEST(FieldTextTest, DropsTrailingBlanksOnly) {
  struct Case {
    const char* field;
    std::size_t width;
    const char* text;
  };
  const Case cases[] = {
      {"JOHN       ", 11, "JOHN"},
      {"           ", 11, ""},
      {" Q3VW ", 6, " Q3VW"},
      {"ANNA  MARIE", 11, "ANNA  MARIE"},
      {"OH", 2, "OH"},
      {"A B\0 X", 6, "A B"},  // the copy stops at a NUL
      {"AB \0  ", 6, "AB "},  // blanks before the NUL are not at the field's end
      {"X  \t", 4, "X  \t"},  // only the blank counts
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'Z', sizeof out);
    FieldText(out, c.field, c.width);
    EXPECT_STREQ(out, c.text) << '"' << c.field << '"';
  }
}

TEST(TextFileTest, ReadsTheWayTextModeDeliversBytes) {
  ScratchDir dir;
  WriteFile(dir / "f", std::string("ab\r\ncd\re\n\r\n\x1Atail", 16));
  TextFile file;
  ASSERT_TRUE(OpenText(file, (dir / "F").c_str()));  // case ignored
  char buffer[32];
  std::size_t got = ReadText(file, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, got), "ab\ncd\re\n\n");
  EXPECT_EQ(ReadText(file, buffer, sizeof buffer), 0u);  // ended by the 0x1A
  SeekText(file, 12);
  got = ReadText(file, buffer, 2);
  EXPECT_EQ(std::string(buffer, got), "ta");
  SeekText(file, 1);
  got = ReadText(file, buffer, 3);  // the CR LF pair is whole within this read
  EXPECT_EQ(std::string(buffer, got), "b\n");
  EXPECT_EQ(file.size, 16);
  CloseText(file);
}

TEST(TextFileTest, DirectoryAndMissingFileDoNotOpen) {
  ScratchDir dir;
  TextFile file;
  EXPECT_FALSE(OpenText(file, dir.path().c_str()));
  EXPECT_FALSE(OpenText(file, (dir / "none").c_str()));
}

// The full-size generated disc: record n holds station n.
TEST(FindCallTest, FindsEveryPartOfAFullFileWithinNineteenReads) {
  const std::string path = DiscFile(GeneratedDisc());
  for (std::uint32_t n : {0u, 1u, 9u, 10u, 257499u, 257500u, 514998u, 514999u}) {
    Search s = Find(path, Key(GeneratedStation(n).call), RecordCount);
    EXPECT_EQ(s.found, static_cast<std::int32_t>(n));
    EXPECT_LE(s.reads, 19u);
    Record expected = MakeRecord(GeneratedStation(n));
    EXPECT_EQ(s.record, std::string(expected.data(), expected.size()));
  }
}

TEST(FindCallTest, MissesKeysOutsideTheFileWithinNineteenReads) {
  const std::string path = DiscFile(GeneratedDisc());
  const std::string misses[] = {
      "  0    ",                   // below record 0 ( K0AAA)
      "  0AAA ",                   // same digit and suffix as record 0, smaller prefix field
      "ZZ9ZZZ ",                   // above every record
      "WA2YEU ",                   // just above record 514,999 (WA2YET)
      std::string("QZ\0   X", 7),  // a NUL at key byte 2
      "QR2XYZ ",
  };
  for (const std::string& key : misses) {
    Search s = Find(path, key, RecordCount);
    EXPECT_EQ(s.found, -1) << key;
    EXPECT_LE(s.reads, 19u) << key;
  }
}

// Records that share digit and suffix, suffixes that begin alike, and every
// key length: a small file searched with its own count and with the full
// count (most reads then fall past its end).
TEST(FindCallTest, TellsApartNearKeysInFullAndShortFiles) {
  const char* calls[] = {"Q3VW", "QR3VW", "QR3V", "QR2XY",  "QR2XYZ", "QR2ABC",
                         "7QZ",  "Q2",    "QR0A", "KA9ZZZ", "K9ZZZ",  "N1A"};
  std::vector<Record> records;
  for (const char* call : calls) {
    Station station;
    station.call = call;
    records.push_back(MakeRecord(station));
  }
  SortRecords(records);
  ScratchDir dir;
  WriteFile(dir / "db", Bytes(records));
  for (std::int32_t count : {static_cast<std::int32_t>(records.size()), RecordCount}) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::string key(records[i].data(), 6);
      Search s = Find(dir / "db", key + " ", count);
      EXPECT_EQ(s.found, static_cast<std::int32_t>(i)) << key << " count " << count;
    }
    // Only the first six key bytes are compared.
    EXPECT_GE(Find(dir / "db", "QR2ABCDE", count).found, 0);
    EXPECT_EQ(Find(dir / "db", "QR2ABD ", count).found, -1);
    EXPECT_EQ(Find(dir / "db", " Q3VX  ", count).found, -1);
    EXPECT_LE(Find(dir / "db", "ZZ9ZZZ ", count).reads, 19u);
  }
}

// Bytes 127 and 128 are never used: a CR LF pair or a 0x1A there makes the
// record read short in text mode, yet every record is still found.
TEST(FindCallTest, IgnoresLineEndsAndEndMarksAfterTheUsedBytes) {
  const std::string tails[] = {"\r\n", "\x1A ", " \x1A", "\x1A\x1A", "\r\r"};
  const std::uint32_t count = 1000;
  ScratchDir dir;
  for (const std::string& tail : tails) {
    std::vector<Record> records = Generated(count);
    for (Record& r : records) std::copy(tail.begin(), tail.end(), r.begin() + 127);
    WriteFile(dir / "db", Bytes(records));
    for (std::uint32_t n = 0; n < count; n += 37) {
      Search s = Find(dir / "db", Key(GeneratedStation(n).call), RecordCount);
      EXPECT_EQ(s.found, static_cast<std::int32_t>(n)) << "tail " << int(tail[0]) << " record " << n;
      EXPECT_EQ(s.record.substr(0, 127), std::string(records[n].data(), 127));
    }
  }
}

TEST(FindCallTest, AShortReadInsideTheFileCountsAsAboveEveryKey) {
  // A 0x1A inside the used bytes of the middle record makes it read short:
  // the search moves down and still finds what lies below it.
  std::vector<Record> records = Generated(3);
  records[1][50] = 0x1A;
  ScratchDir dir;
  WriteFile(dir / "db", Bytes(records));
  EXPECT_EQ(Find(dir / "db", Key(GeneratedStation(0).call), 3).found, 0);
  EXPECT_EQ(Find(dir / "db", Key(GeneratedStation(2).call), 3).found, -1);
  WriteFile(dir / "empty", "");
  EXPECT_EQ(Find(dir / "empty", Key(GeneratedStation(0).call), RecordCount).found, -1);
}

}  // namespace
