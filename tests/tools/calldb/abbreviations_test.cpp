// The tables of short forms: the Postal Service's street forms by what a
// word is, and the club words with their shortening of a club's name.
#include "tools/calldb/abbreviations.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using abbrev::Street;

// Checks the lookups in the tables of short forms and the two steps that apply what they hold.
// StreetForm is asked for words under one kind, so the same word can answer differently: SUITE is
// STE as a unit and nothing as a suffix. InCaseOf then writes the form found in the case of the
// text it replaces. ClubForm looks up one club entry, while ShortenClubName works on a whole name
// in place, down to a given width.
TEST(StreetForms, EachKindHoldsThePublishedFormsAndKnowsTheStandardOnesAsThemselves) {
  struct Case {
    Street kind;
    const char* words;
    const char* standard;  // "" for none of that kind
  } cases[] = {
      {Street::kSuffix, "AVENUE", "AVE"},
      {Street::kSuffix, "BOULEVARD", "BLVD"},
      {Street::kSuffix, "CROSSING", "XING"},
      {Street::kSuffix, "PARKWAYS", "PKWY"},
      {Street::kSuffix, "BLVD", "BLVD"},  // written short already
      {Street::kSuffix, "PARK", "PARK"},  // its own standard form
      {Street::kSuffix, "WAY", "WAY"},
      {Street::kSuffix, "NORTH", ""},
      {Street::kSuffix, "SUITE", ""},
      {Street::kDirectional, "NORTHWEST", "NW"},
      {Street::kDirectional, "S", "S"},
      {Street::kDirectional, "AVENUE", ""},
      {Street::kUnit, "APARTMENT", "APT"},
      {Street::kUnit, "BUILDING", "BLDG"},
      {Street::kUnit, "FLOOR", "FL"},
      {Street::kUnit, "SUITE", "STE"},
      {Street::kUnit, "UNIT", "UNIT"},
      {Street::kUnit, "REAR", ""},  // stands alone
      {Street::kUnitAlone, "REAR", "REAR"},
      {Street::kUnitAlone, "PENTHOUSE", "PH"},
      {Street::kUnitAlone, "BASEMENT", "BSMT"},
      {Street::kUnitAlone, "LBBY", "LBBY"},
      {Street::kUnitAlone, "SUITE", ""},
      {Street::kBoxOrRoute, "POST OFFICE BOX", "PO BOX"},
      {Street::kBoxOrRoute, "P O BOX", "PO BOX"},
      {Street::kBoxOrRoute, "RURAL ROUTE", "RR"},
      {Street::kBoxOrRoute, "HIGHWAY CONTRACT ROUTE", "HC"},
      {Street::kBoxOrRoute, "BOX", "BOX"},
      {Street::kBoxOrRoute, "POST OFFICE", ""},
      {Street::kUrbanization, "URBANIZACION", "URB"},
      {Street::kUrbanization, "URB", "URB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(abbrev::StreetForm(c.kind, c.words).short_form, c.standard) << static_cast<int>(c.kind) << " " << c.words;
  }
  // The length is counted in words, not letters: POST OFFICE BOX has three, a suffix such as
  // AVENUE one.
  EXPECT_EQ(abbrev::LongestStreetForm(Street::kBoxOrRoute), 3u);
  EXPECT_EQ(abbrev::LongestStreetForm(Street::kSuffix), 1u);
}

TEST(StreetForms, AShortFormTakesTheCaseOfWhatItReplacesButInitialismsStayCapitals) {
  struct Case {
    Street kind;
    const char* words;
    const char* replaced;
    const char* written;
  } cases[] = {
      {Street::kSuffix, "AVENUE", "AVENUE", "AVE"},
      {Street::kSuffix, "AVENUE", "Avenue", "Ave"},
      {Street::kSuffix, "AVENUE", "avenue", "ave"},
      {Street::kDirectional, "NORTHWEST", "northwest", "NW"},
      {Street::kUnitAlone, "PENTHOUSE", "Penthouse", "PH"},
      {Street::kBoxOrRoute, "POST OFFICE BOX", "Post Office Box", "PO BOX"},
  };
  for (const Case& c : cases) {
    // InCaseOf gets the whole result of StreetForm, since the text alone would not tell the two
    // sorts apart: AVE follows "avenue" down to "ave", but NW stays NW for "northwest".
    EXPECT_EQ(abbrev::InCaseOf(abbrev::StreetForm(c.kind, c.words), c.replaced), c.written) << c.replaced;
  }
}

TEST(ClubForms, TheClubWordsAndNothingElse) {
  struct Case {
    const char* words;
    const char* short_form;
  } cases[] = {
      {"AMATEUR RADIO CLUB", "ARC"},
      {"AMATEUR RADIO ASSOCIATION", "ARA"},
      {"AMATEUR RADIO SOCIETY", "ARS"},
      {"ASSOCIATION", "ASSN"},
      {"ARC", ""},
      {"AVENUE", ""},
  };
  // ARC gives nothing although AMATEUR RADIO CLUB becomes ARC; StreetForm, in contrast, answers
  // BLVD with BLVD.
  for (const Case& c : cases) EXPECT_EQ(abbrev::ClubForm(c.words).short_form, c.short_form) << c.words;
}

TEST(ClubForms, AClubNameIsShortenedFromItsEndKeepingItsMarksAndSpacing) {
  std::string text = "WASHINGTON  COUNTY, AMATEUR RADIO CLUB.";
  // No name gets down to width 0, so both COUNTY and the club words are shortened. The result
  // still has 22 characters: true means that something was changed, not that the text fits.
  EXPECT_TRUE(abbrev::ShortenClubName(text, 0));
  EXPECT_EQ(text, "WASHINGTON  CNTY, ARC.");
  text = "Silicon Valley Amateur Radio Club";
  EXPECT_TRUE(abbrev::ShortenClubName(text, 20));
  EXPECT_EQ(text, "Silicon Valley ARC");
  // Only as far as needed: the later entry goes first.
  text = "COUNTY AMATEUR RADIO SOCIETY";
  // ARS alone takes the name from 28 characters to 10, within the 20 allowed, so COUNTY stays
  // whole.
  EXPECT_TRUE(abbrev::ShortenClubName(text, 20));
  EXPECT_EQ(text, "COUNTY ARS");
  text = "ELM ASSOCIATION";
  // Fifteen characters fit in 20 already, so the text is left alone although ASSOCIATION has a
  // short form.
  EXPECT_FALSE(abbrev::ShortenClubName(text, 20));
  EXPECT_EQ(text, "ELM ASSOCIATION");
  // A word that only looks like an entry is none.
  text = "ASSOCIATIONS COUNTYWIDE";
  EXPECT_FALSE(abbrev::ShortenClubName(text, 0));
}

}  // namespace
