// The call-field rules of the call-list reader, one line at a time.
#include <gtest/gtest.h>

#include <string>

#include "labrix/calllist.h"
#include "tests/labrix/calllist_cases.h"
#include "tests/support/casename.h"

namespace labrix {
namespace {

using labrix_cases::LineCase;

// Each worked example is put into ListLine, cut to 40 characters as the reader would hold it, and
// TakeListLine then decides whether it becomes an entry and fills that entry's two calls.
class ListLineRules : public testing::TestWithParam<LineCase> {};

TEST_P(ListLineRules, AcceptsOrDrops) {
  const LineCase& c = GetParam();
  const std::string line(c.line);
  ListLine = dos::Text<40>(line.data(), line.size());
  CallEntry entry;
  // An accepted line can give an empty call, as "12$N0CALL" does, so both fields start as "stale"
  // to show that they are really overwritten.
  entry.Call = "stale";
  entry.FullCall = "stale";
  ASSERT_EQ(TakeListLine(entry), c.accepted) << c.line;
  if (!c.accepted) return;
  EXPECT_EQ(std::string(entry.Call.Data(), entry.Call.Length()), c.call) << c.line;
  EXPECT_EQ(std::string(entry.FullCall.Data(), entry.FullCall.Length()), c.full_call) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, ListLineRules, testing::ValuesIn(labrix_cases::kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return testsupport::CaseName(info.index, info.param.line);
                         });

}  // namespace
}  // namespace labrix
