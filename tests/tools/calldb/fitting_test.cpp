// Names and addresses made to fit the record and the label: the
// abbreviations, how far they go, and what is cut when they are not enough.
#include "tools/calldb/fitting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fit::Field;
using fit::How;

// Checks how one station is changed to fit, and what is told about it. Address builds a station
// whose short name needs no fitting, so that a test can lengthen just the field it is about.
// FitStation changes the station in place and appends a Change for what it did; the helper Fit
// reduces those to field and kind of change for comparison. A Log collects the changes of many
// stations and turns them into a report of losses and a printed summary.
Station Address(const std::string& street, const std::string& city = "TOWN") {
  Station s;
  s.call = "K1ABC";
  s.first = "ANN";
  s.last = "LEE";
  s.street = street;
  s.city = city;
  return s;
}

struct Told {
  Field field;
  How how;
};

// The station is changed in place, so a caller checks both the list returned and the fields of s
// afterwards. The order of the list is that of FitStation, and the tests compare it too.
std::vector<Told> Fit(Station& s, bool may_cut = true) {
  std::vector<fit::Change> changes;
  fit::FitStation(s, may_cut, changes);
  std::vector<Told> told;
  for (const fit::Change& c : changes) told.push_back({c.field, c.how});
  return told;
}

// EXPECT_EQ on two vectors of Told needs this operator, and it is found by argument-dependent
// lookup, so it has to stay in the namespace of Told.
bool operator==(const Told& a, const Told& b) { return a.field == b.field && a.how == b.how; }

// The street's own rules are streetline's; here what a station's fitting
// tells of them.
TEST(FitStreet, AStreetThatLosesAWordIsToldAsCut) {
  struct Case {
    const char* whole;
    const char* written;
    std::vector<Told> told;
  } cases[] = {
      {"1234 NORTHWEST SPRINGFIELD PKWY", "1234 NORTHWEST SPRINGFIELD PKWY", {}},
      {"1234 NORTHWEST SPRINGFIELD PARKWAY APT 12",
       "1234 NW SPRINGFIELD PKWY APT 12",
       {{Field::kStreet, How::kAbbreviated}}},
      {"4343 SHALLOWFORD ROAD, BUILDING B, SUITE 850",
       "4343 SHALLOWFORD RD STE 850",
       {{Field::kStreet, How::kAbbreviated}, {Field::kStreet, How::kCut}}},
      {"3101 VIRGINIA BCH BLVD UNIT 21045", "3101 VIRGINIA BCH BLVD # 21045", {{Field::kStreet, How::kCut}}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", {{Field::kStreet, How::kCut}}},
  };
  for (const Case& c : cases) {
    Station s = Address(c.whole);
    // The label has 31 columns. "1234 NW SPRINGFIELD PKWY APT 12" takes exactly 31, so
    // abbreviating is enough there. Writing "# " for UNIT brings 33 down to 30 and is told as
    // kCut, not as kAbbreviated.
    EXPECT_EQ(Fit(s), c.told) << c.whole;
    EXPECT_EQ(s.street, c.written) << c.whole;
  }
}

TEST(FitName, TheFirstNameBecomesItsInitialWhereTheNameLineWouldBeCut) {
  struct Case {
    const char* first;
    const char* last;
    const char* suffix;
    const char* written;
  } cases[] = {
      {"CHRISTOPHER", "VANDERBILT", "III", "CHRISTOPHER"},  // 28 characters: fits
      {"CHRISTOPHER", "WOLFESCHLEGELSTEIN", "JR", "C"},     // 35
      {"ANNE", "WOLFESCHLEGELSTEINHA", "III", "ANNE"},      // 31: fits exactly
      {"ANNEE", "WOLFESCHLEGELSTEINHA", "III", "A"},        // 32
      {"MARYELIZABETH", "LEE", "", "M"},                    // longer than its field
      {"J", "WOLFESCHLEGELSTEINHAUSEN", "III", "J"},
  };
  for (const Case& c : cases) {
    Station s = Address("1 MAIN ST");
    // Built as strings, not assigned from char pointers: GCC 12 takes such
    // an assignment for a copy that may overlap itself (-Wrestrict).
    s.first = std::string(c.first);
    // The middle initial takes two columns of the name line with its space: "ANNE Q
    // WOLFESCHLEGELSTEINHA III" is 4+1+1+1+20+1+3 = 31.
    s.middle = std::string(1, 'Q');
    s.last = std::string(c.last);
    s.suffix = std::string(c.suffix);
    Fit(s);
    EXPECT_EQ(s.first, c.written) << c.first << " " << c.last;
    // With an initial the longest line is 1+1+1+1+20+1+4 = 29 columns, from a last name of 20 and
    // a suffix of 4, so it stays within the label's 31.
    EXPECT_LE(fit::NameLineWidth(s), fit::kLabelWidth) << c.first << " " << c.last;
    EXPECT_EQ(s.suffix, c.suffix);  // an initial always makes room for the suffix
  }
}

TEST(FitName, MiddleNameLastNameAndSuffixAtTheirWidths) {
  Station s = Address("1 MAIN ST");
  s.middle = "QUINCY";
  s.last = "WOLFESCHLEGELSTEINHAUSEN";
  s.suffix = "JUNIOR";
  // The middle name goes to its initial without being told. The first name stays, because the line
  // is measured with the other parts already at their widths: "ANN Q WOLFESCHLEGELSTEINHA JUNI" is
  // exactly 31.
  EXPECT_EQ(Fit(s), (std::vector<Told>{{Field::kLast, How::kCut}, {Field::kSuffix, How::kCut}}));
  EXPECT_EQ(s.middle, "Q");
  EXPECT_EQ(s.last, "WOLFESCHLEGELSTEINHA");
  EXPECT_EQ(s.suffix, "JUNI");
}

TEST(FitName, ClubNamesTakeTheClubWordsFromTheirEnd) {
  struct Case {
    const char* whole;
    const char* written;
    std::vector<Told> told;
  } cases[] = {
      {"BOSTON AMATEUR RADIO", "BOSTON AMATEUR RADIO", {}},
      {"SILICON VALLEY AMATEUR RADIO CLUB", "SILICON VALLEY ARC", {{Field::kLast, How::kAbbreviated}}},
      {"WASHINGTON COUNTY AMATEUR RADIO CLUB", "WASHINGTON CNTY ARC", {{Field::kLast, How::kAbbreviated}}},
      {"MIDDLE TENNESSEE AMATEUR RADIO SOCIETY INC",
       "MIDDLE TENNESSEE ARS",
       {{Field::kLast, How::kAbbreviated}, {Field::kLast, How::kCut}}},
      {"NORTHERN OHIO RADIO ASSOCIATION",
       "NORTHERN OHIO RADIO",
       {{Field::kLast, How::kAbbreviated}, {Field::kLast, How::kCut}}},
      // A cut comes after a whole word, or at the width in a first word longer.
      {"DELAWARE VALLEY DX FOUNDATION", "DELAWARE VALLEY DX", {{Field::kLast, How::kCut}}},
      {"PINE HQ OPERATORS CLUB", "PINE HQ OPERATORS", {{Field::kLast, How::kCut}}},
      {"PINE HQ OPERATORSCLUB", "PINE HQ", {{Field::kLast, How::kCut}}},
      {"BROADCASTERSOFAMERICA CLUB", "BROADCASTERSOFAMERIC", {{Field::kLast, How::kCut}}},
  };
  for (const Case& c : cases) {
    Station s = Address("1 MAIN ST");
    s.first.clear();
    s.last = c.whole;
    // The last name holds 20 characters. "WASHINGTON COUNTY ARC" would be 21, so COUNTY has to go
    // to CNTY as well. "NORTHERN OHIO RADIO ASSN" is still 24, so the word just abbreviated is
    // then cut off, and both changes are told.
    EXPECT_EQ(Fit(s), c.told) << c.whole;
    EXPECT_EQ(s.last, c.written) << c.whole;
  }
}

TEST(FitCity, ACityKeepsItsCutAtTheRecordsWidth) {
  Station s = Address("1 MAIN ST", "RANCHO SANTA MARGARITA");
  EXPECT_EQ(Fit(s), (std::vector<Told>{{Field::kCity, How::kCut}}));
  // A city is cut at 20 characters even inside a word, unlike a last name, which gives up its last
  // word whole.
  EXPECT_EQ(s.city, "RANCHO SANTA MARGARI");
  Station fits = Address("1 MAIN ST", "SOUTH SAN FRANCISCO");
  EXPECT_TRUE(Fit(fits).empty());
  EXPECT_EQ(fits.city, "SOUTH SAN FRANCISCO");
}

TEST(FitWithoutCuts, WhatStillDoesNotFitIsLeftForTheRecordsCheck) {
  Station s = Address("12345 CONSTITUTIONAL BICENTENNIAL MEMORIAL HIGHWAY", "RANCHO SANTA MARGARITA");
  s.first = "CHRISTOPHER";
  s.last = "NORTHERN OHIO RADIO ASSOCIATION";
  s.suffix = "JUNIOR";
  // The initial is taken even where cuts are not allowed. City and suffix are too long as well,
  // but they could only be cut, so nothing is told of them.
  EXPECT_EQ(Fit(s, false), (std::vector<Told>{{Field::kFirst, How::kInitial},
                                              {Field::kLast, How::kAbbreviated},
                                              {Field::kStreet, How::kAbbreviated}}));
  EXPECT_EQ(s.street, "12345 CONSTITUTIONAL BICENTENNIAL MEMORIAL HWY");
  EXPECT_EQ(s.last, "NORTHERN OHIO RADIO ASSN");
  EXPECT_EQ(s.city, "RANCHO SANTA MARGARITA");
  EXPECT_EQ(s.suffix, "JUNIOR");
  EXPECT_NE(StationProblem(s), "");
  // A street the label cuts loses no word; the CSV import refuses it.
  Station kept = Address("12345 CONSTITUTIONAL BICENTENNIAL");
  // This street has 33 characters: too long for the label's 31, yet within the record's 35.
  EXPECT_TRUE(Fit(kept, false).empty());
  EXPECT_EQ(kept.street, "12345 CONSTITUTIONAL BICENTENNIAL");
  // Where the abbreviations are not enough, "# " keeps the unit's number.
  Station unit = Address("3101 VIRGINIA BEACH BLVD UNIT 2104");
  // "UNIT 2104" makes 34 characters and "# 2104" makes 31. The change is told as kCut although
  // may_cut is false.
  EXPECT_EQ(Fit(unit, false), (std::vector<Told>{{Field::kStreet, How::kCut}}));
  EXPECT_EQ(unit.street, "3101 VIRGINIA BEACH BLVD # 2104");
}

std::string Summary(const fit::Log& log, const std::string& report) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  log.PrintSummary(f, report);
  // open_memstream sets buf and len when the stream is flushed or closed, so the text may be read
  // only after this. The buffer then belongs to the caller, who frees it.
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

TEST(FitLog, CountsStationsAndListsEveryLoss) {
  fit::Log log;
  EXPECT_EQ(Summary(log, ""), "");
  // The station is taken by value, so fitting changes a copy, and the call given here replaces
  // K1ABC to tell the report's lines apart.
  auto add = [&](const char* call, Station s) {
    s.call = call;
    std::vector<fit::Change> changes;
    fit::FitStation(s, true, changes);
    log.Add(s, changes);
  };
  add("K1AB", Address("1234 NORTHWEST SPRINGFIELD PARKWAY APT 12"));
  add("K1CD", Address("9 OLD SETTLERS CEMETERY RD #12345", "RANCHO SANTA MARGARITA"));
  Station name = Address("1 ELM ST");
  name.first = "CHRISTOPHER";
  name.last = "WOLFESCHLEGELSTEIN";
  name.suffix = "JR";
  add("K1EF", name);
  add("K1GH", Address("1 ELM ST"));
  // K1AB is missing because an abbreviation is no loss, and K1GH because nothing was changed. K1CD
  // has two lines, yet the summary counts it as one station.
  EXPECT_EQ(log.Report(),
            "call\tfield\twritten\twhole\n"
            "K1CD\tstreet\t9 OLD SETTLERS RD #12345\t9 OLD SETTLERS CEMETERY RD #12345\n"
            "K1CD\tcity\tRANCHO SANTA MARGARI\tRANCHO SANTA MARGARITA\n"
            "K1EF\tfirst\tC\tCHRISTOPHER\n");
  EXPECT_EQ(Summary(log, "cuts.txt"),
            "abbreviated 1 street to fit\n"
            "shortened 1 first name to an initial\n"
            "1 station with a cut name, street or city (0 names, 1 street, 1 city)\n"
            "cuts.txt lists these 2 stations\n");
  const std::string unnamed = Summary(log, "");
  // Without a report file the last line names the option instead. If "--report" were not in the
  // text, substr would throw and the test would fail.
  EXPECT_EQ(unnamed.substr(unnamed.find("--report")), "--report FILE lists these 2 stations\n");
}

}  // namespace
