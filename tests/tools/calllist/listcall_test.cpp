// Which call a card goes to, and which station the label program looks up
// for the line written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/casename.h"
#include "tools/calllist/listcall.h"

namespace calllist {
namespace {

struct Case {
  const char* call;
  CallVerdict verdict;
  const char* written;
  const char* station;
};

std::string CallCaseName(const testing::TestParamInfo<Case>& info) {
  return testsupport::CaseName(info.index, info.param.call);
}

// `judge` gives the case's verdict and, for a usable call, what the case
// says is written and looked up.
template <typename Judge>
void ExpectJudged(Judge judge, const Case& c) {
  std::string written = "stale", station = "stale";
  ASSERT_EQ(judge(c.call, std::strlen(c.call), 7, written, station), c.verdict) << c.call;
  if (c.verdict != CallUsable) return;
  EXPECT_EQ(written, c.written) << c.call;
  EXPECT_EQ(station, c.station) << c.call;
}

class ListCallRules : public testing::TestWithParam<Case> {};

TEST_P(ListCallRules, JudgesTheCall) { ExpectJudged(ListCall, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Calls, ListCallRules,
    testing::Values(
        Case{"W1AW", CallUsable, "W1AW", "W1AW"}, Case{" \tw1aw \r\n", CallUsable, "W1AW", "W1AW"},
        Case{"KC0ABC", CallUsable, "KC0ABC", "KC0ABC"},
        // A US portable prefix would be looked up instead of the station.
        Case{"KH6/W1AW", CallUsable, "W1AW/KH6", "W1AW"}, Case{"KL7/N0CAL", CallUsable, "N0CAL/KL7", "N0CAL"},
        Case{"AM/W1AW", CallUsable, "W1AW/AM", "W1AW"}, Case{"KH6/W1AW/P", CallUsable, "W1AW/KH6/P", "W1AW"},
        // The reader finds these by itself.
        Case{"VE3/W1AW", CallUsable, "VE3/W1AW", "W1AW"}, Case{"VP2E/W1AW", CallUsable, "VP2E/W1AW", "W1AW"},
        Case{"W1AW/KH6", CallUsable, "W1AW/KH6", "W1AW"}, Case{"W1AW/P", CallUsable, "W1AW/P", "W1AW"},
        Case{"W1AW/QRP", CallUsable, "W1AW/QRP", "W1AW"}, Case{"W1AW/3", CallUsable, "W1AW/3", "W1AW"},
        // A designator shaped like a call does not hide the station.
        Case{"W1AW/VP2E", CallUsable, "W1AW/VP2E", "W1AW"}, Case{"VP2E/K1A", CallUsable, "VP2E/K1A", "K1A"},
        Case{"", NoCall, "", ""}, Case{"  \t ", NoCall, "", ""}, Case{"BURO", CannotHold, "", ""},
        Case{"via W1AW", CannotHold, "", ""}, Case{"KH6", CannotHold, "", ""}, Case{"G4ABC", CannotHold, "", ""},
        Case{"F/G4ABC", CannotHold, "", ""}, Case{"W1A-B", CannotHold, "", ""},
        // The lookup program's key: three letters before the digit are
        // refused, a fourth suffix letter would find another station.
        Case{"KCA1AB", CannotHold, "", ""}, Case{"W1ABCD", CannotHold, "", ""},
        // Longer than the six characters the reader looks up.
        Case{"KC1ABCD", CannotHold, "", ""},
        // US calls begin with K, N, W or AA to AL; the other A prefixes
        // belong to other countries, though the label program reads them.
        Case{"AA1A", CallUsable, "AA1A", "AA1A"}, Case{"AL7XY", CallUsable, "AL7XY", "AL7XY"},
        Case{"AM70A", CannotHold, "", ""}, Case{"AP6NW", CannotHold, "", ""}, Case{"A45VU", CannotHold, "", ""},
        Case{"A61BK", CannotHold, "", ""}, Case{"W1AW/AM75N", CallUsable, "W1AW/AM75N", "W1AW"},
        // The call field would not close within the 40 characters read.
        Case{"W1AW/ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH", CannotHold, "", ""}),
    CallCaseName);

class ManagerText : public testing::TestWithParam<Case> {};

TEST_P(ManagerText, FindsTheOneCallInIt) { ExpectJudged(ManagerCall, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Managers, ManagerText,
                         testing::Values(Case{"K3MGR", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"VIA K3MGR", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"via k3mgr", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"QSL VIA K3MGR", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"K3MGR DIRECT", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"MGR: K3MGR", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"(K3MGR), direct only", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"via KH6/K3MGR", CallUsable, "K3MGR/KH6", "K3MGR"},
                                         Case{"K3MGR or K3MGR/P", CallUsable, "K3MGR", "K3MGR"},
                                         Case{"", NoCall, "", ""}, Case{" \t ", NoCall, "", ""},
                                         Case{"BURO", CannotHold, "", ""}, Case{"DIRECT", CannotHold, "", ""},
                                         Case{"VIA BUREAU", CannotHold, "", ""}, Case{"NONE", CannotHold, "", ""},
                                         Case{"via DL1ABC", CannotHold, "", ""}, Case{"via AP6NW", CannotHold, "", ""},
                                         Case{"K3MGR or W1AW", CannotHold, "", ""}),
                         CallCaseName);

TEST(RouteText, NamesTheOneStationOfAnyCountry) {
  const std::pair<const char*, const char*> cases[] = {
      {"via DL1ABC", "DL1ABC"},
      {"dl1abc direct", "DL1ABC"},
      {"MGR: EA5XX, buro ok", "EA5XX"},
      {"K3MGR", "K3MGR"},
      {"via F/DL1ABC", "F/DL1ABC"},
      {"DL1ABC or DL1ABC/P", "DL1ABC"},
      {"BURO", nullptr},
      {"", nullptr},
      {"DL1ABC or K3MGR", nullptr},
      {"LOTW OQRS", nullptr},
  };
  for (const auto& [text, route] : cases) {
    std::string call = "stale";
    EXPECT_EQ(RouteCall(text, std::strlen(text), call), route != nullptr) << text;
    if (route) {
      EXPECT_EQ(call, route) << text;
    }
  }
}

TEST(HomeCall, IsThePartTheStationIsKnownBy) {
  const std::pair<const char*, const char*> cases[] = {
      {"KH6/W1AW", "W1AW"},  {"w1aw/p", "W1AW"},    {"EA8/DL1AA/P", "DL1AA"}, {"DL1ABC", "DL1ABC"},
      {"VP2E/W1AW", "W1AW"}, {"W1AW/VP2E", "W1AW"}, {"F/G4ABC/QRP", "G4ABC"}, {"3B8", "3B8"},
  };
  for (const auto& [call, home] : cases) EXPECT_EQ(HomeCall(call, std::strlen(call)), home) << call;
}

TEST(CallbookKey, HoldsWhatARecordKeyCan) {
  EXPECT_TRUE(CallbookCanHold("W1AW"));
  EXPECT_TRUE(CallbookCanHold("KC0ABC"));
  EXPECT_TRUE(CallbookCanHold("k0a"));
  EXPECT_TRUE(CallbookCanHold("al7x"));
  EXPECT_FALSE(CallbookCanHold("am7x"));
  EXPECT_FALSE(CallbookCanHold("QRS2AB"));
  EXPECT_FALSE(CallbookCanHold("QRST"));
  EXPECT_FALSE(CallbookCanHold("QZ"));
  EXPECT_FALSE(CallbookCanHold("Q3ABCD"));
  EXPECT_FALSE(CallbookCanHold(std::string(200, 'K')));
}

}  // namespace
}  // namespace calllist
