// The batch run's report built in this process from what the program notes
// as it goes: the call list read from a real TOLV.LBL, the commands, the
// lookups' answers and the ending, then the report on standard error, whole.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "labrix/batchreport.h"
#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "labrix/printing.h"
#include "screen/windows.h"
#include "tests/labrix/labrix_fixture.h"
#include "tests/support/child.h"

namespace labrix_test {
namespace {

using namespace labrix;

// Found, left out, not on the disc, a foreign designator, a call with a
// blank, no closing $, an entry without an address, a portable call, and
// left out after the lookups' lines, with a control byte.
const std::string kCalls =
    "1$K0AAA$x\r\n2$QQ2ABC$y\r\n3$K9ZZZ$z\r\n4$QQ1/W9ZZZ$\r\n5$N0 CALL$\r\n6$K0AAA\r\n7$K0ZZ$\r\n8$N0AAA/P$\r\n"
    "9$\tK0AAA$\r\n";
const std::vector<Answer> kAnswers = {Answer::kFound,    Answer::kNotFound,  Answer::kNotFound, Answer::kNoDatabase,
                                      Answer::kImproper, Answer::kNoAddress, Answer::kFound};

class BatchReportTest : public LabrixTest {
 protected:
  void SetUp() override {
    LabrixTest::SetUp();
    screen::SetupScreen();
  }

  void Read(const std::string& list) {
    WriteFile("TOLV.LBL", list);
    EXPECT_EQ(Run(ReadCallList), -1);
  }
  // The answers of the first calls of the table, in order.
  static void Answers(const std::vector<Answer>& answers) {
    for (std::size_t i = 0; i < answers.size(); ++i) NoteAnswer(CallTable[i + 1], answers[i]);
  }
  static void Commands(const std::string& keys) {
    for (const char key : keys) NoteCommand(key);
  }

  // D, S, P and Q on kCalls.
  void WholeRun() {
    Read(kCalls);
    Commands("DS");
    Answers(kAnswers);
    Commands("PQ");
  }
  // More lines than the table takes, the first left out, and a printer that
  // did not open (its name with a line end): the run ends at the first menu.
  void FullTableAndNoPrinter() {
    std::string list = "2$QQ2ABC$\r\n";
    for (int n = 0; n < MaxCalls; ++n) list += "1$K0AAA$\r\n";
    machine.keyboard.Press('k');  // the limit window
    Read(list + "3$N0AAA$\r\n");
    NoteEnding(Ending::kPrinterNotReady, {"Printer not ready.", "/dev/labrix\nnone", "No such file or directory"});
    Commands("Q");
  }
  // Nothing found, so that the print run's window tells there is nothing to print.
  void NothingToPrint() {
    Read("1$K9ZZZ$\r\n");
    Commands("DS");
    Answers({Answer::kNotFound});
    WriteFile("LABRIX.LBL", "");
    machine.keyboard.Press('x');
    LastKey = 'P';
    EXPECT_EQ(Run(PrintLabels), -1);
    Commands("Q");
  }
  // No call list: the window's lines stand for the design's exit text.
  void NoCallList() {
    std::filesystem::remove(dir + "/TOLV.LBL");
    machine.keyboard.Press('x');
    EXPECT_EQ(Run(StartupChecks), 10);
  }
  // A whole run on a disc with the sample mark, whose print record could
  // not be written.
  void SampleDiscNoRecord() {
    WriteFile("disc/cdb0/quorbit.129", "");
    WriteFile("disc/cdb0/sample", "");
    WholeRun();
    NoteRecordFailure(EACCES);
    NoteRecordFailure(ENOSPC);  // the first failure is told
    std::filesystem::remove_all(dir + "/disc");
  }
  // The design's own way out in the middle of the search.
  void StoppedSearch() {
    Read("1$K0AAA$\r\n2$K9ZZZ$\r\n3$N0AAA$\r\n");
    Commands("DS");
    Answers({Answer::kFound});
  }
};

std::string Report(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "labrix: " + line + "\n";
  return text;
}

// Each case runs after the others in the same process: what one run noted
// must not show in the next one's report.
TEST_F(BatchReportTest, TellsWhatTheRunNoted) {
  const std::vector<std::string> no_labels = {
      "no label: line 2, \"2$QQ2ABC$y\": left out, not a US call (A, K, N or W)",
      "no label: line 3, K9ZZZ: not on the disc",
      "no label: line 4, QQ1/W9ZZZ (looked up as W9ZZZ): not on the disc",
      "no label: line 5, N0 CALL (looked up as N0): the disc's database could not be opened",
      "no label: line 6, an empty call (its call field has no closing $): not a call qlook can look up (improper "
      "format)",
      "no label: line 7, K0ZZ: its entry on the disc has no name or address",
      "no label: line 9, \"9$?K0AAA$\": left out, not a US call (A, K, N or W)",
      "2 labels printed to " + printer};
  std::vector<std::string> whole = {"looking up 7 calls on disc",
                                    "14% (1 of 7 calls looked up)",
                                    "28% (2 of 7 calls looked up)",
                                    "42% (3 of 7 calls looked up)",
                                    "57% (4 of 7 calls looked up)",
                                    "71% (5 of 7 calls looked up)",
                                    "85% (6 of 7 calls looked up)",
                                    "100% (7 of 7 calls looked up)",
                                    "LABRIX.LBL emptied of its old labels",
                                    "TOLV.LBL: 9 lines read, 7 calls taken, 2 left out",
                                    "7 calls looked up: 2 labels written to LABRIX.LBL, 2 not on the disc, 1 without "
                                    "an answer from the disc's database, 1 not a call qlook can look up, 1 with no "
                                    "address on the disc"};
  whole.insert(whole.end(), no_labels.begin(), no_labels.end());
  const std::vector<std::string> full_table_ending = {
      "TOLV.LBL: the lines from line 2050 on were not read: at most 2048 calls are taken",
      "no label: line 1, \"2$QQ2ABC$\": left out, not a US call (A, K, N or W)", "Printer not ready.",
      "/dev/labrix?none", "No such file or directory"};
  const std::string unrecorded = "the print record LABRIX.PRT could not be written: Permission denied";
  std::vector<std::string> sample = whole;
  sample.insert(sample.begin(), "disc is the sample disc of fictional stations: no log is marked sent from its labels");
  sample.insert(sample.end() - 1, unrecorded);
  std::vector<std::string> sample_quiet = no_labels;
  sample_quiet.insert(sample_quiet.end() - 1, unrecorded);
  std::vector<std::string> full_table = {"TOLV.LBL: 2049 lines read, 2048 calls taken, 1 left out"};
  full_table.insert(full_table.end(), full_table_ending.begin(), full_table_ending.end());

  const struct {
    const char* name;
    bool quiet;
    std::function<void()> events;
    int designed;  // the exit code the design's way out gives
    const char* exit_text;
    int code;
    std::string report;
  } cases[] = {
      {"a whole run", false, [&] { WholeRun(); }, 0, "", 0, Report(whole)},
      {"a whole run, quiet", true, [&] { WholeRun(); }, 0, "", 0, Report(no_labels)},
      {"the sample disc, no record", false, [&] { SampleDiscNoRecord(); }, 0, "", 0, Report(sample)},
      {"the sample disc, no record, quiet", true, [&] { SampleDiscNoRecord(); }, 0, "", 0, Report(sample_quiet)},
      {"a full table with lines left", false, [&] { FullTableAndNoPrinter(); }, 0, "", 12, Report(full_table)},
      {"a full table with lines left, quiet", true, [&] { FullTableAndNoPrinter(); }, 0, "", 12,
       Report(full_table_ending)},
      {"ended by the print run's window", false, [&] { NothingToPrint(); }, 0, "", 13,
       Report({"looking up 1 call on disc", "100% (1 of 1 calls looked up)", "LABRIX.LBL emptied of its old labels",
               "TOLV.LBL: 1 line read, 1 call taken, 0 left out",
               "1 call looked up: 0 labels written to LABRIX.LBL, 1 not on the disc",
               "no label: line 1, K9ZZZ: not on the disc", "The file is empty.", "There is nothing to print.",
               "Use the 'S' option first."})},
      {"ended by a window before the menu", false, [&] { NoCallList(); }, 0, "Program halted, exit code (0).\n", 10,
       Report({"TOLV.LBL not found in current directory.", "Please copy TOLV.LBL to the current directory."})},
      {"ended by the design's own way out", false, [&] { StoppedSearch(); }, 1,
       "I/O ERROR attempting to open TEMP.DAT file.\n", 1,
       Report({"looking up 3 calls on disc", "33% (1 of 3 calls looked up)", "LABRIX.LBL emptied of its old labels",
               "TOLV.LBL: 3 lines read, 3 calls taken, 0 left out",
               "1 of 3 calls looked up: 1 label written to LABRIX.LBL",
               "I/O ERROR attempting to open TEMP.DAT file."})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    const std::string report = testsupport::CaptureOutput(STDERR_FILENO, [&] {
      StartBatchReport(c.quiet);
      c.events();
      code = BatchExitCode(c.designed);
      WriteBatchReport(c.exit_text);
    });
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
}  // namespace labrix_test
