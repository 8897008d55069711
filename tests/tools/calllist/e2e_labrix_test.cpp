// The call list mkcalllist writes from the fixture log, read by the real
// labrix in a pseudo-terminal and searched on a generated disc: the label
// file holds one block per line, each the station the line was written for.
// And a whole mailing: the list, the labels searched and printed, and the
// log marked from them.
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
      {"VE3/KC0AAA", 6}, {"KD0AAA", 7}, {"NA0AAA", 8}, {"K0AAB", 10},
  };
  std::string expected;
  for (const auto& [full, n] : labels) expected += Label(full, n);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), expected);
}

// The disc holds stations 0 to 2999: K0APK (station 4000) is not on it.
TEST_F(CallListE2e, AMailingMarksTheContactsWhoseLabelsWerePrinted) {
  const std::string data = CALLLIST_DATA;
  WriteFile("log.adi", testsupport::ReadFile(data + "/loop.adi"));
  const testsupport::ChildResult listed = testsupport::RunChild({MKCALLLIST_PATH, "log.adi"}, dir);
  ASSERT_EQ(listed.status, 0) << listed.err;

  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  Command(t, "p", "Press Esc to abort printing.");
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);
  const std::string labels =
      Label("K0AAA", 0) + Label("N0AAA", 1) + Label("K0AAB", 10) + Label("KA0AAA/KH6", 4) + Label("N0AAB", 11);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), labels);
  EXPECT_EQ(ReadFile("printer.out"), labels);

  const testsupport::ChildResult marked =
      testsupport::RunChild({"/usr/bin/env", "SOURCE_DATE_EPOCH=1709294400", MKCALLLIST_PATH, "log.adi", "--mark-sent",
                             "marked.adi", "--missing", "missing.txt"},
                            dir);
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(ReadFile("marked.adi"), testsupport::ReadFile(data + "/loop-marked.adi"));
  EXPECT_EQ(ReadFile("missing.txt"),
            "K0APK\tno label: not found, database unreadable, or not searched\n"
            "G4ABC\ta call the US callbook cannot hold\n"
            "DL1ABC\ta call the US callbook cannot hold\n");
  EXPECT_NE(marked.err.find("6 contacts marked sent on 20240301; 5 stations labelled, 3 stations without a label"),
            std::string::npos)
      << marked.err;
}

}  // namespace
}  // namespace labrix_e2e
