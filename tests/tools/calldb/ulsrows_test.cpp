// The rows of a licence table as the reader gives them, whatever the line
// ends and however the bytes arrive; and the dates of the archives.
#include "tools/calldb/ulsrows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/calldb/countsdate.h"

namespace {

struct Got {
  std::vector<std::string> rows;  // "!" for an overlong row
  std::vector<bool> joined;
};

// The rows of `bytes`, handed to the reader `chunk` bytes at a time.
Got Rows(const std::string& bytes, std::size_t chunk = 1 << 20) {
  std::size_t at = 0;
  uls::RowReader reader(
      [&](char* buf, std::size_t size) -> std::ptrdiff_t {
        const std::size_t n = std::min({size, chunk, bytes.size() - at});
        std::memcpy(buf, bytes.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      "EN");
  Got got;
  std::string_view row;
  while (true) {
    const uls::RowReader::Result r = reader.Next(row);
    if (r == uls::RowReader::kEnd) break;
    EXPECT_NE(r, uls::RowReader::kError);
    got.rows.push_back(r == uls::RowReader::kOverlong ? "!" : std::string(row));
    got.joined.push_back(reader.joined());
  }
  EXPECT_EQ(reader.consumed(), bytes.size());
  return got;
}

TEST(UlsRows, LineBreaksInsideAFieldAreJoinedWithOneBlank) {
  using V = std::vector<std::string>;
  using B = std::vector<bool>;
  struct Case {
    std::string bytes;
    V rows;
    B joined;
  } cases[] = {
      {"EN|1|A\r\nEN|2|B\nEN|3|C", {"EN|1|A", "EN|2|B", "EN|3|C"}, {false, false, false}},
      // A CR, a CR CR LF and a LF inside the street.
      {"EN|1|12 MAIN\rST|BOSTON\r\nEN|2|B\r\n", {"EN|1|12 MAIN ST|BOSTON", "EN|2|B"}, {true, false}},
      {"EN|1|12 MAIN\r\r\nST|BOSTON\r\nEN|2|B\r\n", {"EN|1|12 MAIN ST|BOSTON", "EN|2|B"}, {true, false}},
      {"EN|1|12 MAIN\nST|BOSTON\n", {"EN|1|12 MAIN ST|BOSTON"}, {true}},
      // A row over three lines, and blank lines inside it and between rows.
      {"EN|1|A\r\nB\r\n\r\nC|D\r\n\r\n\r\nEN|2|E", {"EN|1|A B C|D", "EN|2|E"}, {true, false}},
      // Only this table's code begins a row.
      {"EN|1|A\r\nHD|2|B\r\nen|3|C\r\nEN 4\r\n", {"EN|1|A HD|2|B en|3|C EN 4"}, {true}},
      // A first line that begins no row is a row of its own.
      {"X|1\r\nY\r\nEN|2|B", {"X|1 Y", "EN|2|B"}, {true, false}},
      {"", {}, {}},
      {"\r\n\r\n\n\r", {}, {}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
      const Got got = Rows(c.bytes, chunk);
      EXPECT_EQ(got.rows, c.rows) << testing::PrintToString(c.bytes) << " in chunks of " << chunk;
      EXPECT_EQ(got.joined, c.joined) << testing::PrintToString(c.bytes) << " in chunks of " << chunk;
    }
  }
}

TEST(UlsRows, AnOverlongRowIsPassedOverWholeWhereverItStarts) {
  const std::string big(uls::RowReader::kMaxRow + 10, 'X');
  const std::string half(uls::RowReader::kMaxRow / 2 + 1, 'Y');
  // One line longer than the buffer; rows joined past the limit.
  Got got = Rows("EN|1|A\r\nEN|" + big + "\r\nmore\r\nEN|3|C\r\nEN|4|" + half + "\r\n" + half + "\r\nEN|5|E\r\n");
  EXPECT_EQ(got.rows, (std::vector<std::string>{"EN|1|A", "!", "EN|3|C", "!", "EN|5|E"}));
  // An overlong line that continues a row makes that row overlong.
  got = Rows("EN|1|A\r\n" + big + "\r\nEN|2|B");
  EXPECT_EQ(got.rows, (std::vector<std::string>{"!", "EN|2|B"}));
  // A row just within the limit is whole.
  const std::string most = "EN|" + std::string(uls::RowReader::kMaxRow - 4, 'Z');
  got = Rows(most + "\r\nEN|2|B", 4096);
  ASSERT_EQ(got.rows.size(), 2u);
  EXPECT_EQ(got.rows[0], most);
}

TEST(UlsRows, AFailedReadIsAnError) {
  int calls = 0;
  uls::RowReader reader(
      [&](char* buf, std::size_t) -> std::ptrdiff_t {
        if (calls++ > 0) return -1;
        std::memcpy(buf, "EN|1|A\r\nEN|2|B\r\nEN|3", 20);
        return 20;
      },
      "EN");
  std::string_view row;
  EXPECT_EQ(reader.Next(row), uls::RowReader::kRow);
  EXPECT_EQ(row, "EN|1|A");
  EXPECT_EQ(reader.Next(row), uls::RowReader::kError);
}

TEST(UlsRows, SplitsFieldsAndCountsThosePastTheRoom) {
  std::string_view f[3];
  EXPECT_EQ(uls::SplitFields("EN|1||x", f, 3), 4u);
  EXPECT_EQ(f[0], "EN");
  EXPECT_EQ(f[2], "");
  EXPECT_EQ(uls::SplitFields("", f, 3), 1u);
}

TEST(CountsDate, ReadsTheCreationDateInEveryFormItTakes) {
  struct Case {
    const char* text;
    std::uint32_t date;
  } cases[] = {
      {"File Creation Date: Sun Jun  2 05:08:24 EDT 2024\n   1234 EN.dat\n", 20240602},
      {"File Creation Date: 06/02/2024 05:08:24\r\n", 20240602},
      {"created 2024-06-02\n", 20240602},
      {"CREATED ON 2 June 2024\n", 20240602},
      {"Date created: 02-JUN-2024\n", 20240602},
      {"creation: Sept 30, 2023\n", 20230930},
      {"creation: February 29 2024\n", 20240229},
      // The first date on the line, past words and numbers that are none.
      {"Creation 2.0 of 13/01/2024 then 01/13/2024\n", 20240113},
      // Only a line that names the creation counts.
      {"Report of 06/01/2024\nCreation date: 06/03/2024\n", 20240603},
      {"Counts of 06/01/2024\n", 0},
      {"creation: 02/30/2024, February 29 2023\n", 0},
      {"created at 05:08:24\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(uls::CountsDate(c.text), c.date) << c.text;
  EXPECT_EQ(uls::ShowDate(20240602), "2024-06-02");
}

}  // namespace
