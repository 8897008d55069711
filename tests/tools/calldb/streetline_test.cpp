// Street lines fitted to the label's 31 columns by the Postal Service's
// standards: a table of street shapes, each with the line written and what
// the fitting did, checked for the numbers the carrier needs.
#include "tools/calldb/streetline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kWidth = 31;

enum Did { kNothing, kAbbreviated, kGaveUp, kAbbreviatedAndGaveUp, kCut, kAbbreviatedAndCut };

Did What(const streetline::Fitted& f) {
  if (f.cut) return f.abbreviated ? kAbbreviatedAndCut : kCut;
  if (f.gave_up) return f.abbreviated ? kAbbreviatedAndGaveUp : kGaveUp;
  return f.abbreviated ? kAbbreviated : kNothing;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The words of `whole` that hold a digit, as the label writes them: less
// the commas and the periods around them, and a '#' before them.
std::vector<std::string> Numbers(std::string whole) {
  for (char& c : whole) c = c == ',' ? ' ' : c;
  std::vector<std::string> numbers;
  for (std::string w : Words(whole)) {
    while (!w.empty() && (w.back() == '.' || w.front() == '#')) w.erase(w.back() == '.' ? w.size() - 1 : 0, 1);
    if (w.find_first_of("0123456789") != std::string::npos) numbers.push_back(w);
  }
  return numbers;
}

bool Holds(const std::string& line, const std::string& number) {
  for (std::string w : Words(line)) {
    if (!w.empty() && w[0] == '#') w.erase(0, 1);
    if (w == number) return true;
  }
  return false;
}

struct Shape {
  const char* whole;
  const char* written;
  Did did;
  const char* goes = "";  // a number of a unit before the last one, given up whole
};

void Check(const Shape& c) {
  SCOPED_TRACE(c.whole);
  std::string line = c.whole;
  const streetline::Fitted fitted = streetline::Fit(line, kWidth, streetline::Loses::kWords);
  EXPECT_EQ(line, c.written);
  EXPECT_EQ(What(fitted), c.did);
  EXPECT_LE(line.size(), kWidth);
  if (fitted.cut) return;
  for (const std::string& number : Numbers(c.whole)) EXPECT_EQ(Holds(line, number), number != c.goes) << number;
}

TEST(StreetLine, WhatFitsIsLeftAsItIs) {
  const Shape shapes[] = {
      {"12 NORTH BOULEVARD APARTMENT 4", "12 NORTH BOULEVARD APARTMENT 4", kNothing},
      {"1 N. MAIN ST., APT. 4", "1 N. MAIN ST., APT. 4", kNothing},
      {"", "", kNothing},
  };
  for (const Shape& c : shapes) Check(c);
}

// Marks first, then the standard forms from the end, only as far as needed,
// and only where the Publication puts them: never inside the street's name.
TEST(StreetLine, MarksGoAndTheStandardFormsComeOnlyWhereThePublicationPutsThem) {
  const Shape shapes[] = {
      {"P.O. BOX 123456, DOWNTOWN STATION", "PO BOX 123456 DOWNTOWN STATION", kAbbreviated},
      {"1500 NORTH LAKE SHORE DRIVE, APT. 1204", "1500 N LAKE SHORE DR APT 1204", kAbbreviated},
      {"59-17 JUNCTION BOULEVARD 17TH FLOOR", "59-17 JUNCTION BLVD 17TH FL", kAbbreviated},
      {"1234 NORTHWEST SPRINGFIELD PARKWAY APT 12", "1234 NW SPRINGFIELD PKWY APT 12", kAbbreviated},
      {"4 LAKESIDE MEADOWBROOK WAY NORTH", "4 LAKESIDE MEADOWBROOK WAY N", kAbbreviated},
      {"1234 Northwest Springfield Parkway Apt 12", "1234 NW Springfield Pkwy Apt 12", kAbbreviated},
      // A numbered street; its directional is left once the unit made room.
      {"100 WEST 142ND STREET, APARTMENT 12B", "100 WEST 142ND STREET APT 12B", kAbbreviated},
      // A fraction of the house number, and a unit that stands alone.
      {"12 1/2 SOUTHWEST SPRINGFIELD AVENUE REAR", "12 1/2 SW SPRINGFIELD AVE REAR", kAbbreviated},
      {"98-1234 KAMEHAMEHA HIGHWAY APARTMENT 1204", "98-1234 KAMEHAMEHA HWY APT 1204", kAbbreviated},
      {"HIGHWAY CONTRACT ROUTE 65 BOX 2345", "HC 65 BOX 2345", kAbbreviated},
      {"3101 VIRGINIA BEACH BOULEVARD # 2104", "3101 VIRGINIA BEACH BLVD # 2104", kAbbreviated},
      {"POST OFFICE BOX 1234567 RURAL ROUTE 9", "POST OFFICE BOX 1234567 RR 9", kAbbreviated},
      // A directional after the unit: every standard form before any word goes.
      {"123 WEST 42ND STREET APARTMENT 12B NORTHEAST", "123 WEST 42ND STREET APT 12B NE", kAbbreviated},
      {"12000 SOUTHWEST MAIN STREET SUITE 1234 NORTHWEST", "12000 SW MAIN ST STE 1234 NW", kAbbreviated},
  };
  for (const Shape& c : shapes) Check(c);
}

// Then, keeping every number: a building's letter before the unit, the
// designator as "#", words of the names; and only then a unit before the
// last one, whole, rather than the last one's number.
TEST(StreetLine, WordsWithoutANumberGoBeforeAnyNumberDoes) {
  const Shape shapes[] = {
      {"4343 SHALLOWFORD RD BLDG B, STE 300", "4343 SHALLOWFORD RD STE 300", kAbbreviatedAndGaveUp},
      {"4343 SHALLOWFORD ROAD, BUILDING B, SUITE 850", "4343 SHALLOWFORD RD STE 850", kAbbreviatedAndGaveUp},
      {"3101 VIRGINIA BEACH BOULEVARD, UNIT 2104", "3101 VIRGINIA BEACH BLVD # 2104", kAbbreviatedAndGaveUp},
      {"3101 VIRGINIA BCH BLVD UNIT 2104", "3101 VIRGINIA BCH BLVD # 2104", kGaveUp},
      {"950 SW TUALATIN VALLEY HIGHWAY UNIT 12", "950 SW TUALATIN VALLEY HWY # 12", kAbbreviatedAndGaveUp},
      // A name word given up makes room for the designator again.
      {"12345 S.W. TUALATIN VALLEY HIGHWAY, APT. 123", "12345 SW TUALATIN HWY APT 123", kAbbreviatedAndGaveUp},
      {"12345 MARTIN LUTHER KING JUNIOR BOULEVARD, APARTMENT 12B", "12345 MARTIN LUTHER BLVD # 12B",
       kAbbreviatedAndGaveUp},
      {"9 OLD SETTLERS CEMETERY RD #12345", "9 OLD SETTLERS RD #12345", kGaveUp},
      // A floor before the room, a building's number before the apartment.
      {"59-17 JUNCTION BOULEVARD, 17TH FLOOR, ROOM 1712", "59-17 JUNCTION BLVD RM 1712", kAbbreviatedAndGaveUp, "17TH"},
      {"1200 E SHALLOWFORD RD BLDG 7 APT 1234", "1200 E SHALLOWFORD RD APT 1234", kGaveUp, "7"},
      {"RURAL ROUTE 22, BOX 1234, HICKORY HOLLOW LANE", "RR 22 BOX 1234 HICKORY LN", kAbbreviatedAndGaveUp},
      // Puerto Rico: the urbanization's name gives way; CALLE 45, BLQ 12 and
      // KM 2.5 keep the word that names their number.
      {"URBANIZACION LAS GLADIOLAS 150 CALLE A APT 3", "URB LAS 150 CALLE A APT 3", kAbbreviatedAndGaveUp},
      {"URB JARDINES DE COUNTRY CLUB 123 CALLE 45 APT 3", "URB JARDINES 123 CALLE 45 APT 3", kGaveUp},
      {"URB VILLA CAROLINA 123 CALLE 45 BLQ 12", "URB VILLA 123 CALLE 45 BLQ 12", kGaveUp},
      {"CARR 176 KM 2.5 BO CUPEY BAJO APT 3", "CARR 176 KM 2.5 BO CUPEY APT 3", kGaveUp},
      // CALLE and the words up to its number stay; the urbanization's name
      // gives way from its end, only as far as needed.
      {"URB LAS PRADERAS CALLE 45 BLQ 12 #3", "URB LAS CALLE 45 BLQ 12 #3", kGaveUp},
      {"URB VILLA CAROLINA CALLE 45 BLQ 12 NUM 3", "URB VILLA CALLE 45 BLQ 12 NUM 3", kGaveUp},
      {"URBANIZACION LAS PRADERAS CALLE 45 BLOQUE 12 #3", "URB LAS CALLE 45 BLOQUE 12 #3", kAbbreviatedAndGaveUp},
      {"URBANIZACION VILLA DEL CARMEN CALLE ROSA 12", "URB VILLA DEL CALLE ROSA 12", kAbbreviatedAndGaveUp},
      {"URB SANTA JUANITA CALLE FLAMBOYAN J12", "URB SANTA CALLE FLAMBOYAN J12", kGaveUp},
      {"URB LOS JARDINES DEL NORTE CALLE SAN JOSE 12", "URB LOS CALLE SAN JOSE 12", kGaveUp},
  };
  for (const Shape& c : shapes) Check(c);
}

// What cannot fit even so is cut after its last whole word, and never leaves
// a designator without its number.
TEST(StreetLine, ALineThatCannotFitIsCutAfterAWholeWordAndNoUnitIsLeftHalf) {
  const Shape shapes[] = {
      {"12345 WEST COUNTY ROAD 1250 NORTH UNIT 12345", "12345 W COUNTY ROAD 1250 N", kAbbreviatedAndCut},
      {"1234 1/2 NORTHWEST SPRINGFIELD AVENUE REAR", "1234 1/2 NW SPRINGFIELD AVE", kAbbreviatedAndCut},
      // The apartment's number stays for a last unit that has none.
      {"12345 SHALLOWFORD RIDGE RD APT 12345 REAR", "12345 SHALLOWFORD RD APT 12345", kCut},
      {"RR 12 BOX 12345 COUNTY ROAD 1234 NORTH", "RR 12 BOX 12345 COUNTY ROAD", kAbbreviatedAndCut},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", kCut},
  };
  for (const Shape& c : shapes) Check(c);
  // A first word cut inside ends on no blank, even a word that holds one.
  std::string box = "PO BOX 12345";
  streetline::Fit(box, 3, streetline::Loses::kWords);
  EXPECT_EQ(box, "PO");
}

// Where nothing may be lost (a list of one's own), only marks and standard
// forms: the line may stay longer than the label.
TEST(StreetLine, WithoutLossOnlyMarksAndStandardForms) {
  struct Case {
    const char* whole;
    const char* written;
  } cases[] = {
      {"4343 SHALLOWFORD ROAD, BUILDING B, SUITE 850", "4343 SHALLOWFORD RD BLDG B STE 850"},
      {"3101 VIRGINIA BEACH BOULEVARD, UNIT 2104", "3101 VIRGINIA BEACH BLVD UNIT 2104"},
      {"1500 NORTH LAKE SHORE DRIVE, APT. 1204", "1500 N LAKE SHORE DR APT 1204"},
  };
  for (const Case& c : cases) {
    std::string line = c.whole;
    const streetline::Fitted fitted = streetline::Fit(line, kWidth, streetline::Loses::kNothing);
    EXPECT_EQ(line, c.written) << c.whole;
    EXPECT_TRUE(fitted.abbreviated) << c.whole;
    EXPECT_FALSE(fitted.gave_up || fitted.cut) << c.whole;
  }
}

// Where only a designator may go (a list of one's own, to the label's
// width): "# " keeps the number, or the line is left as the standard forms
// make it.
TEST(StreetLine, WithoutLossOfAWordOnlyTheDesignatorMayBecomeThePoundSign) {
  const Shape shapes[] = {
      {"3101 VIRGINIA BEACH BLVD UNIT 2104", "3101 VIRGINIA BEACH BLVD # 2104", kGaveUp},
      {"3101 VIRGINIA BEACH BOULEVARD, UNIT 2104", "3101 VIRGINIA BEACH BLVD # 2104", kAbbreviatedAndGaveUp},
      {"4343 SHALLOWFORD ROAD, BUILDING B, SUITE 850", "4343 SHALLOWFORD RD BLDG B STE 850", kAbbreviated},
      {"12345 CONSTITUTIONAL BICENTENNIAL", "12345 CONSTITUTIONAL BICENTENNIAL", kNothing},
  };
  for (const Shape& c : shapes) {
    SCOPED_TRACE(c.whole);
    std::string line = c.whole;
    const streetline::Fitted fitted = streetline::Fit(line, kWidth, streetline::Loses::kDesignator);
    EXPECT_EQ(line, c.written);
    EXPECT_EQ(What(fitted), c.did);
  }
}

}  // namespace
