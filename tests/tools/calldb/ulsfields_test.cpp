// The fields of an EN row read by position, the layout grown at its end, and
// a stray '|' folded back into the free-text field it was written in.
#include "tools/calldb/ulsfields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/tools/calldb/uls_fixture.h"

namespace {

namespace en = uls::en;

// A person's row: entity name, first, middle, last, suffix, street, state,
// ZIP code and applicant type in their places; `set` replaces fields.
std::string Person(std::map<int, std::string> set = {}, std::size_t count = 30) {
  set.emplace(8, "DOE JR, JOHN Q");
  set.emplace(9, "JOHN");
  set.emplace(10, "Q");
  set.emplace(11, "DOE");
  set.emplace(12, "JR");
  set.emplace(16, "12 MAIN ST");
  set.emplace(17, "SALEM");
  set.emplace(18, "MA");
  set.emplace(19, "019701234");
  std::string row = ulstest::En("7", "K1ABC", set, count);
  row.pop_back();  // its line end
  return row;
}

// `row` with `text` put in for its field `at` (1-based), which may hold '|'.
std::string With(std::string row, int at, const std::string& text) {
  std::size_t begin = 0;
  for (int i = 1; i < at; ++i) begin = row.find('|', begin) + 1;
  const std::size_t end = row.find('|', begin);
  return row.replace(begin, end - begin, text);
}

TEST(UlsFields, AStraySeparatorIsFoldedBackIntoTheFieldItWasWrittenIn) {
  struct Case {
    const char* what;
    std::string row;
    bool folded;
    std::size_t count;  // fields after folding
    std::string entity, first, last, street, city, zip;
  } cases[] = {
      {"in the entity name", With(Person(), 8, "DOE |JR, JOHN Q"), true, 30, "DOE |JR, JOHN Q", "JOHN", "DOE",
       "12 MAIN ST", "SALEM", "019701234"},
      {"in the first name", With(Person(), 9, "JO|HN"), true, 30, "DOE JR, JOHN Q", "JO|HN", "DOE", "12 MAIN ST",
       "SALEM", "019701234"},
      {"in the street", With(Person(), 16, "12 MAIN| ST"), true, 30, "DOE JR, JOHN Q", "JOHN", "DOE", "12 MAIN| ST",
       "SALEM", "019701234"},
      {"two in the street", With(Person(), 16, "12|MAIN|ST"), true, 30, "DOE JR, JOHN Q", "JOHN", "DOE", "12|MAIN|ST",
       "SALEM", "019701234"},
      {"three new fields at the end", Person({{33, "NEW"}}, 33), false, 33, "DOE JR, JOHN Q", "JOHN", "DOE",
       "12 MAIN ST", "SALEM", "019701234"},
      {"both at once", With(Person({{33, "NEW"}}, 33), 8, "DOE|JR, JOHN Q"), true, 33, "DOE|JR, JOHN Q", "JOHN", "DOE",
       "12 MAIN ST", "SALEM", "019701234"},
      {"in the name and the street", With(With(Person(), 16, "12 MAIN|ST"), 9, "JO|HN"), true, 30, "DOE JR, JOHN Q",
       "JO|HN", "DOE", "12 MAIN|ST", "SALEM", "019701234"},
      // An entity's extra fields go into the entity name, whatever it reads.
      {"in a club's name",
       With(Person({{8, "PINE HQ OPERATORS"}, {9, ""}, {10, ""}, {11, ""}, {12, ""}, {24, "B"}}), 8, "PINE | HQ OPS"),
       true, 30, "PINE | HQ OPS", "", "", "12 MAIN ST", "SALEM", "019701234"},
      // Exactly the layout, or fewer fields than it but all those used: by
      // position, whatever the fields hold.
      {"the layout", With(Person(), 19, "N/A"), false, 30, "DOE JR, JOHN Q", "JOHN", "DOE", "12 MAIN ST", "SALEM",
       "N/A"},
      {"the fields used", Person({}, 24), false, 24, "DOE JR, JOHN Q", "JOHN", "DOE", "12 MAIN ST", "SALEM",
       "019701234"},
  };
  for (const Case& c : cases) {
    std::string_view f[uls::kEnLayout.used];
    const uls::RowShape shape = uls::ReadEnRow(c.row, f);
    ASSERT_TRUE(shape.whole) << c.what << ": " << c.row;
    EXPECT_EQ(shape.folded, c.folded) << c.what;
    EXPECT_EQ(shape.count, c.count) << c.what;
    EXPECT_EQ(f[en::kEntityName], c.entity) << c.what;
    EXPECT_EQ(f[en::kFirst], c.first) << c.what;
    EXPECT_EQ(f[en::kLast], c.last) << c.what;
    EXPECT_EQ(f[en::kStreet], c.street) << c.what;
    EXPECT_EQ(f[en::kCity], c.city) << c.what;
    EXPECT_EQ(f[en::kZip], c.zip) << c.what;
    EXPECT_EQ(f[en::kCall], "K1ABC") << c.what;
  }
}

TEST(UlsFields, ARowNoFoldingFitsOrTwoFitIsRejected) {
  struct Case {
    const char* what;
    std::string row;
  } cases[] = {
      {"in the last name, between two fields of fixed form", With(Person(), 11, "D|OE")},
      {"a field of fixed form out of its place", With(Person({}, 31), 18, "MASS")},
      // Into the entity name (reading "IV, J" as the person's), or, the first
      // name and the last being ones a middle initial and a suffix can be,
      // into the street.
      {"two ways",
       With(Person({{8, "IV, J"}, {9, "J"}, {10, ""}, {11, "IV"}, {12, ""}, {15, "A@B.ORG"}}), 8, "IV|, J")},
      // A separator at the end of a piece of text is no stray one inside it.
      {"at the end of the street", With(Person(), 16, "12 MAIN ST|")},
      {"too few fields", Person({}, 23)},
      {"no call's shape", With(Person({}, 31), 5, "12345")},
  };
  for (const Case& c : cases) {
    std::string_view f[uls::kEnLayout.used];
    EXPECT_FALSE(uls::ReadEnRow(c.row, f).whole) << c.what << ": " << c.row;
  }
}

TEST(UlsFields, OtherTablesAreReadByPositionFromTheFieldsUsed) {
  std::string_view f[uls::kHdLayout.used];
  for (const std::size_t count : {9u, 59u, 70u}) {
    const std::string row = ulstest::Hd("5", "K1A", "A", "01/02/2030", count);
    const uls::RowShape shape = uls::ReadRow(row.substr(0, row.size() - 1), uls::kHdLayout, f);
    EXPECT_TRUE(shape.whole) << count;
    EXPECT_EQ(shape.count, count);
    EXPECT_EQ(f[8], "01/02/2030");
  }
  EXPECT_FALSE(uls::ReadRow("HD|5|||K1A|A|HA|x", uls::kHdLayout, f).whole);
}

}  // namespace
