// The call-field rules of the call-list reader, one line at a time.
#include <gtest/gtest.h>

#include <string>

#include "labrix/calllist.h"

namespace labrix {
namespace {

struct LineCase {
  const char* line;
  bool accepted;
  const char* call;
  const char* full_call;
};

class ListLineRules : public testing::TestWithParam<LineCase> {};

TEST_P(ListLineRules, AcceptsOrDrops) {
  const LineCase& c = GetParam();
  const std::string line(c.line);
  ListLine = dos::Text<40>(line.data(), line.size());
  CallEntry entry;
  entry.Call = "stale";
  entry.FullCall = "stale";
  ASSERT_EQ(TakeListLine(entry), c.accepted) << c.line;
  if (!c.accepted) return;
  EXPECT_EQ(std::string(entry.Call.Data(), entry.Call.Length()), c.call) << c.line;
  EXPECT_EQ(std::string(entry.FullCall.Data(), entry.FullCall.Length()), c.full_call) << c.line;
}

// The line as the reader holds it: only the first 40 characters reach here.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListLineRules,
    testing::Values(
        LineCase{"12$K0TEST$rest", true, "K0TEST", "K0TEST"},
        LineCase{"12$W0TEST/4$rest", true, "W0TEST", "W0TEST/4"},
        LineCase{"12$A0ZZ/P$rest", true, "A0ZZ", "A0ZZ/P"},
        LineCase{"12$KH6/A0ZZ$rest", true, "KH6", "KH6/A0ZZ"},
        LineCase{"12$QQ1/A0ZZ$rest", true, "A0ZZ", "QQ1/A0ZZ"},
        LineCase{"12$QQ123456789/N0CALL$rest", true, "N0CA", "QQ123456789/N0CA"},
        LineCase{"12$K0TESTLONGERCALLSIGN$rest", true, "K0TEST", "K0TESTLONGERCALL"},
        LineCase{"12$QQ1/QQ2AB$rest", false, "", ""},
        LineCase{"12$QQ1AB$rest", false, "", ""},
        LineCase{"12$k0test$rest", false, "", ""},
        LineCase{"12$$rest", false, "", ""},
        LineCase{"12$ N0CALL$rest", false, "", ""},
        LineCase{"12$N0CALL", true, "", ""},
        LineCase{"N0CALL", true, "", ""},
        LineCase{"N0CALL$rest", false, "", ""},
        // A '/' past the 16th character of a foreign field is not seen.
        LineCase{"12$QQ1234567890123/N0CALL$r", false, "", ""},
        // A blank inside the field stays in the entry.
        LineCase{"12$N0 CALL$rest", true, "N0 CAL", "N0 CALL"},
        // Lower case after the '/' does not make a US call.
        LineCase{"12$QQ1/k0test$rest", false, "", ""},
        LineCase{"", false, "", ""}));

}  // namespace
}  // namespace labrix
