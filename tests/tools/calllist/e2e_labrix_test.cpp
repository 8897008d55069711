// The call list mkcalllist writes from the fixture log, read by the real
// labrix in a pseudo-terminal and searched on a generated disc: the label
// file holds one block per line, each the station the line was written for.
#include <string>
#include <utility>
#include <vector>

#include "tests/labrix/e2e_fixture.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tools/calldb/generator.h"

namespace labrix_e2e {
namespace {

// The label block of generated station n under the heading `full`.
std::string Label(const std::string& full, std::uint32_t n) {
  const Station s = GeneratedStation(n);
  const char middle = s.middle.empty() ? ' ' : s.middle[0];
  return "\x0E* " + full + " *\r\n" + s.first + " " + middle + " " + s.last + " " + s.suffix + "\r\n" + s.street +
         "\r\n" + s.city + ", " + s.state + " " + s.zip + "\r\n\r\n\r\n";
}

class CallListE2e : public E2eTest {};

TEST_F(CallListE2e, LabrixFindsEveryStationOfTheCallList) {
  WriteFile("log.adi", testsupport::ReadFile(std::string(CALLLIST_DATA) + "/fixture.adi"));
  const testsupport::ChildResult made = testsupport::RunChild({MKCALLLIST_PATH, "log.adi"}, dir);
  ASSERT_EQ(made.status, 0) << made.err;

  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Type(t, "s");
  ASSERT_TRUE(t.WaitForText("Press Esc to abort searching.")) << t.Screen();
  WaitMenu(t, 60000);
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);

  const std::vector<std::pair<std::string, std::uint32_t>> labels = {
      {"K0AAA", 0},      {"N0AAA", 1},  {"AA0AAA", 3}, {"KA0AAA/KH6", 4}, {"KB0AAA/P", 5},
      {"VE3/KC0AAA", 6}, {"KD0AAA", 7}, {"NA0AAA", 8}, {"WA0AAA", 9},     {"K0AAB", 10},
  };
  std::string expected;
  for (const auto& [full, n] : labels) expected += Label(full, n);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), expected);
}

}  // namespace
}  // namespace labrix_e2e
