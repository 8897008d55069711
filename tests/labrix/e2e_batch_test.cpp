// The real labrix --batch: the same files as an operator's D, S and P at the
// keyboard, the report on standard error (with no terminal at all, and on
// one), each ending's exit code and message, and the signals that end a run.
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/labrix/e2e_fixture.h"
#include "tests/support/child.h"
#include "tests/support/cupsserver.h"
#include "tests/support/files.h"
#include "tests/support/pdf.h"
#include "tools/calldb/generator.h"
#include "tools/calldb/recordfile.h"

namespace labrix_e2e {
namespace {

namespace fs = std::filesystem;

const std::string kK0AAA = "\x0E* K0AAA *\r\nADA   ABERNATHY JR\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n\r\n\r\n";
// Found, left out, not on the disc, a foreign designator, a portable one.
const std::string kCalls = "1$K0AAA$x\r\n2$QQ2ABC$y\r\n3$K9ZZZ$z\r\n4$QQ1/W0AAA$\r\n5$N0AAA/P$\r\n";

std::string Station(int n) { return GeneratedStation(static_cast<std::uint32_t>(n)).call; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The report's lines that begin with `head`.
std::vector<std::string> LinesFrom(const std::string& report, const std::string& head) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(report)) {
    if (line.rfind(head, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// A record of the disc: its key and fields, the rest blank.
Record Entry(const std::string& key, const std::vector<std::pair<Field, std::string>>& fields = {}) {
  Record r;
  r.fill(' ');
  std::copy(key.begin(), key.end(), r.begin());
  for (const auto& [field, text] : fields) std::copy(text.begin(), text.end(), r.begin() + field.offset);
  return r;
}

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(10000);
  }
  return true;
}

class E2eBatch : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
#ifdef LBLSHEET_EXE
    fs::copy_file(LBLSHEET_EXE, dir + "/bin/lblsheet");
#endif
  }

  // The environment of a run: the fixture's PATH and printer, then `env`.
  std::vector<std::string> Environment(const std::vector<std::string>& env) const {
    std::vector<std::string> all = {"PATH=" + env_path, "LABRIX_PRINTER=" + dir + "/printer.out"};
    all.insert(all.end(), env.begin(), env.end());
    return all;
  }

  // labrix --batch `params` in the folder; as an unprivileged user when
  // the test runs as root and `unprivileged` is set.
  testsupport::ChildResult Batch(const std::vector<std::string>& params, const std::vector<std::string>& env = {},
                                 bool unprivileged = false) const {
    std::vector<std::string> argv;
    if (unprivileged && geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back("env");
    for (const std::string& e : Environment(env)) argv.push_back(e);
    argv.push_back(LABRIX_EXE);
    argv.push_back("--batch");
    argv.insert(argv.end(), params.begin(), params.end());
    return testsupport::RunChild(argv, dir, "", 50000);
  }

  // labrix --batch disc with standard input from /dev/null and both outputs
  // to files; the run must print. What it wrote on standard error.
  std::string WithoutATerminal() {
    std::string cmd = "exec env";
    for (const std::string& e : Environment({})) cmd += " '" + e + "'";
    cmd += " '" + std::string(LABRIX_EXE) + "' --batch disc </dev/null >out.txt 2>err.txt";
    EXPECT_EQ(testsupport::RunChild({"/bin/sh", "-c", cmd}, dir, "", 50000).status, 0) << ReadFile("err.txt");
    EXPECT_EQ(ReadFile("out.txt"), "");
    return ReadFile("err.txt");
  }

  // An operator at the keyboard: D answered y, S, P, Q.
  void Interactive(const std::vector<std::string>& params, const std::vector<std::string>& env = {}) {
    Pty t;
    Start(t, params, env);
    WaitMenu(t);
    Type(t, "d");
    ASSERT_TRUE(t.WaitForText("Are you sure?  y/N")) << t.Screen();
    Type(t, "y");
    ASSERT_TRUE(t.WaitForText("Erased old LABRIX.LBL file.")) << t.Screen();
    WaitMenu(t);
    Command(t, "s", "Press Esc to abort searching.");
    Command(t, "p", "Press Esc to abort printing.");
    Type(t, "q");
    EXPECT_EQ(t.WaitExit(), 0);
  }

  // The run of `params` as an operator does it and as --batch does it, each
  // from the same files; what `outputs` says each left behind, in that order.
  std::vector<std::string> BothRuns(const std::vector<std::string>& params, const std::vector<std::string>& env,
                                    const std::function<std::string()>& outputs) {
    std::vector<std::string> made;
    for (bool batch : {false, true}) {
      SCOPED_TRACE(batch ? "batch" : "operator");
      WriteFile("TOLV.LBL", kCalls);
      WriteFile("LABRIX.LBL", "old labels\r\n");
      WriteFile("printer.out", "printed before\r\n");
      if (batch) {
        const testsupport::ChildResult r = Batch(params, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
      } else {
        Interactive(params, env);
      }
      EXPECT_FALSE(Exists("temp.dat"));
      made.push_back(outputs());
    }
    return made;
  }
};

TEST_F(E2eBatch, MakesTheFilesAnOperatorMakes) {
  const std::vector<std::string> made =
      BothRuns({"disc", "N", "1"}, {}, [&] { return ReadFile("LABRIX.LBL") + "\n--\n" + ReadFile("printer.out"); });
  EXPECT_NE(made[0].find("* * QQ1/W0AAA * *\r\nADA C ABERNATHY"), std::string::npos) << made[0];
  EXPECT_EQ(made[0].find("old labels"), std::string::npos) << made[0];
  EXPECT_TRUE(made[0] == made[1]) << made[0] << "\n==\n" << made[1];
}

#ifdef LBLSHEET_EXE

TEST_F(E2eBatch, MakesThePdfAnOperatorMakes) {
  const std::vector<std::string> made =
      BothRuns({"disc", "N"}, {"LABRIX_PRINTER=pdf:labels.pdf", "LABRIX_SHEET=--sheet 5160 --start 2"}, [&] {
        std::string words;
        for (const testsupport::PdfPage& page : testsupport::ReadPdf(dir + "/labels.pdf")) {
          for (const testsupport::Word& w : page.words) words += w.text + " ";
          words += "\n";
        }
        fs::remove(dir + "/labels.pdf");
        return words;
      });
  EXPECT_NE(made[0].find("ANTENNA"), std::string::npos) << made[0];
  EXPECT_EQ(made[0], made[1]);
}

#endif

// With no terminal at all, a list of more lines than the table takes: the
// start, a progress line every 10 %, then what was done and every call that
// got no label, and where the labels went.
TEST_F(E2eBatch, ReportsEveryCallWithoutALabelWithoutATerminal) {
  std::string list = "1$K0AAA$\r\n2$QQ2ABC$\r\n3$K9ZZZ$\r\n4$$\r\n5$QQ1/W9ZZZ$\r\n";
  for (int n = 1; n <= 2045; ++n) list += "6$" + Station(n) + "$\r\n";
  WriteFile("TOLV.LBL", list + "7$N0AAA$\r\n8$QQ3$\r\n");
  WriteFile("LABRIX.LBL", "old\r\n");
  std::vector<std::string> lines = Lines(WithoutATerminal());
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "labrix: disc is the sample disc of fictional stations: no log is marked sent from its labels");
  lines.erase(lines.begin());
  EXPECT_EQ(lines[0], "labrix: looking up 2048 calls on disc");
  for (int tenth = 1; tenth <= 10; ++tenth) {
    EXPECT_EQ(lines[static_cast<std::size_t>(tenth)].rfind("labrix: " + std::to_string(tenth * 10) + "% (", 0), 0u)
        << lines[static_cast<std::size_t>(tenth)];
  }
  lines.erase(lines.begin(), lines.begin() + 11);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "labrix: LABRIX.LBL emptied of its old labels",
                       "labrix: TOLV.LBL: 2050 lines read, 2048 calls taken, 2 left out",
                       "labrix: TOLV.LBL: the lines from line 2051 on were not read: at most 2048 calls are taken",
                       "labrix: 2048 calls looked up: 2046 labels written to LABRIX.LBL, 2 not on the disc",
                       "labrix: no label: line 2, \"2$QQ2ABC$\": left out, not a US call (A, K, N or W)",
                       "labrix: no label: line 3, K9ZZZ: not on the disc",
                       "labrix: no label: line 4, \"4$$\": left out, not a US call (A, K, N or W)",
                       "labrix: no label: line 5, QQ1/W9ZZZ (looked up as W9ZZZ): not on the disc",
                       "labrix: 2046 labels printed to " + dir + "/printer.out"}));
  EXPECT_EQ(ReadFile("LABRIX.LBL").substr(0, kK0AAA.size()), kK0AAA);
  EXPECT_EQ(ReadFile("printer.out"), ReadFile("LABRIX.LBL"));
}

// Run with its standard files closed (`>&- 2>&-` in a script), the files
// it opens must not take their places: the report would go into the
// printer, or be read back as a signal.
TEST_F(E2eBatch, RunsWithItsStandardFilesClosed) {
  for (const char* closed : {"<&- >&- 2>&-", "</dev/null >&- 2>&-"}) {
    SCOPED_TRACE(closed);
    WriteFile("TOLV.LBL", kCalls);
    WriteFile("LABRIX.LBL", "old\r\n");
    WriteFile("printer.out", "printed before\r\n");
    std::string cmd = "exec env";
    for (const std::string& e : Environment({})) cmd += " '" + e + "'";
    cmd += " '" + std::string(LABRIX_EXE) + "' --batch disc " + closed;
    EXPECT_EQ(testsupport::RunChild({"/bin/sh", "-c", cmd}, dir, "", 50000).status, 0);
    EXPECT_EQ(ReadFile("LABRIX.LBL").substr(0, kK0AAA.size()), kK0AAA);
    EXPECT_EQ(ReadFile("printer.out"), "printed before\r\n" + ReadFile("LABRIX.LBL"));
    EXPECT_FALSE(Exists("temp.dat"));
  }
}

// A table filled by the list's last line leaves nothing unread, though the
// limit window shows. The answers do not matter here: every call is found.
TEST_F(E2eBatch, AListThatJustFillsTheTableLeavesNothingUnread) {
  std::string list;
  for (int n = 0; n < 2048; ++n) list += "1$K0AAA$\r\n";
  WriteFile("TOLV.LBL", list);
  WriteFile("bin/qlook", "#!/bin/sh\nprintf '1\\r\\n2\\r\\n3\\r\\n4\\r\\n5\\r\\n6\\r\\n7\\r\\nNAME\\r\\n'\n");
  chmod((dir + "/bin/qlook").c_str(), 0755);
  const std::string report = WithoutATerminal();
  EXPECT_TRUE(Contains(report, "labrix: TOLV.LBL: 2048 lines read, 2048 calls taken, 0 left out\n")) << report;
  EXPECT_FALSE(Contains(report, "not read")) << report;
}

TEST_F(E2eBatch, QuietTellsOnlyTheCallsWithoutALabelAndTheEnding) {
  WriteFile("TOLV.LBL", kCalls);
  const testsupport::ChildResult r = Batch({"--quiet", "disc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{
                              "labrix: no label: line 2, \"2$QQ2ABC$y\": left out, not a US call (A, K, N or W)",
                              "labrix: no label: line 3, K9ZZZ: not on the disc",
                              "labrix: 3 labels printed to " + dir + "/printer.out"}));
}

// An answer that holds no address is no label, at the keyboard as in the
// batch run: a call without its closing $ (an empty call, which qlook
// answers as improperly formed), a call qlook cannot key, and an empty
// entry of the disc. The report names each line and why, and tells a call
// with a blank by what qlook was given.
TEST_F(E2eBatch, AnAnswerWithoutAnAddressIsNoLabel) {
  const std::vector<Record> records = {
      Entry(" K0AAA", {{FirstName, "ADA"},
                       {LastName, "ABERNATHY"},
                       {Street, "1 MAPLE ST"},
                       {City, "SPRINGDALE"},
                       {State, "OH"},
                       {Zip, "00000"}}),
      Entry(" K0ZZ "),
  };
  ASSERT_EQ(WriteDisc(dir + "/blank", records, DiscKind::kStations), "");
  const std::string calls = "1$K0AAA$\r\n2$K0AAA\r\n3$KAAA$\r\n4$K0ZZ$\r\n5$N0 CALL$\r\n";
  WriteFile("TOLV.LBL", calls);
  WriteFile("LABRIX.LBL", "");
  Pty t;
  Start(t, {"blank", "N"});
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);
  const std::string labels = ReadFile("LABRIX.LBL");
  EXPECT_EQ(labels.rfind("\x0E* K0AAA *\r\nADA", 0), 0u) << labels;
  EXPECT_EQ(labels.find("*", 12), std::string::npos) << labels;  // one heading only

  WriteFile("printer.out", "");
  const testsupport::ChildResult r = Batch({"blank"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("LABRIX.LBL"), labels);
  EXPECT_EQ(ReadFile("printer.out"), labels);
  EXPECT_EQ(LinesFrom(r.err, "labrix: 5 calls"),
            std::vector<std::string>{"labrix: 5 calls looked up: 1 label written to LABRIX.LBL, 1 not on the disc, 2 "
                                     "not a call qlook can look up, 1 with no address on the disc"});
  EXPECT_EQ(LinesFrom(r.err, "labrix: no label"),
            (std::vector<std::string>{
                "labrix: no label: line 2, an empty call (its call field has no closing $): not a call qlook can "
                "look up (improper format)",
                "labrix: no label: line 3, KAAA: not a call qlook can look up (improper format)",
                "labrix: no label: line 4, K0ZZ: its entry on the disc has no name or address",
                "labrix: no label: line 5, N0 CALL (looked up as N0): not on the disc"}));
}

// --quiet leaves out what was done, but not that part of the list was never read.
TEST_F(E2eBatch, QuietStillSaysFromWhichLineTheListWasNotRead) {
  std::string list;
  for (int n = 0; n < 2048; ++n) list += "1$K0AAA$\r\n";
  WriteFile("TOLV.LBL", list + "2$K0AAA$\r\n");
  const testsupport::ChildResult r = Batch({"--quiet", "disc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.err),
            (std::vector<std::string>{
                "labrix: TOLV.LBL: the lines from line 2049 on were not read: at most 2048 calls are taken",
                "labrix: 2048 labels printed to " + dir + "/printer.out"}));
}

#ifdef LBLSHEET_EXE

// Sheet options that would fail the print run end the batch run before
// anything is emptied or looked up, with the sheet program's reason; a
// reason found at the print run is told whole, however long.
TEST_F(E2eBatch, SheetOptionsAreCheckedBeforeAnythingIsEmptied) {
  const std::string folder = dir + "/a_rather_long_folder_name_for_the_mailings_that_is_not_there";
  const struct {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> lines;  // the report's last lines
    std::string labels;              // LABRIX.LBL afterwards; "*" for the new labels
  } cases[] = {
      {"a sheet lblsheet does not know",
       {"LABRIX_SHEET=--sheet NOSUCH"},
       {"labrix: Printer not ready.", "labrix: pdf:labels.pdf",
        "labrix: lblsheet: unknown sheet 'NOSUCH' (lblsheet --list-sheets shows the sheets)"},
       "old\r\n"},
      {"a first cell past the sheet",
       {"LABRIX_SHEET=--sheet 5163 --start 11"},
       {"labrix: Printer not ready.", "labrix: pdf:labels.pdf",
        "labrix: lblsheet: --start 11 is not a cell of the sheet: give a number from 1 to 10 on sheet 5163"},
       "old\r\n"},
      {"an option labrix does not pass on",
       {"LABRIX_SHEET=--sheet L7160 --outline"},
       {"labrix: Printer not ready.", "labrix: pdf:labels.pdf",
        "labrix: LABRIX_SHEET: only --sheet --start --offset, not --outline"},
       "old\r\n"},
      {"no lblsheet",
       {"LABRIX_SHEET=--sheet L7160"},
       {"labrix: Printer not ready.", "labrix: pdf:labels.pdf", "labrix: lblsheet not found"},
       "old\r\n"},
      {"a PDF in a folder that is not there",
       {"LABRIX_PRINTER=pdf:" + folder + "/labels.pdf"},
       {"labrix: Printer not ready.", "labrix: pdf:" + folder + "/labels.pdf",
        "labrix: lblsheet: cannot write " + folder + "/labels.pdf: No such file or directory"},
       "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("TOLV.LBL", kCalls);
    WriteFile("LABRIX.LBL", "old\r\n");
    if (!Exists("bin/lblsheet")) fs::copy_file(LBLSHEET_EXE, dir + "/bin/lblsheet");
    if (std::string(c.name) == "no lblsheet") fs::remove(dir + "/bin/lblsheet");
    std::vector<std::string> env = {"LABRIX_PRINTER=pdf:labels.pdf"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const testsupport::ChildResult r = Batch({"disc"}, env);
    EXPECT_EQ(r.status, 12) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    if (lines.size() > c.lines.size()) lines.erase(lines.begin(), lines.end() - static_cast<long>(c.lines.size()));
    EXPECT_EQ(lines, c.lines) << r.err;
    const std::string labels = ReadFile("LABRIX.LBL");
    if (c.labels == "*") {
      EXPECT_EQ(labels.substr(0, kK0AAA.size()), kK0AAA);
    } else {
      EXPECT_EQ(labels, c.labels);
      EXPECT_FALSE(Contains(r.err, "looking up")) << r.err;
    }
    EXPECT_FALSE(Exists("labels.pdf"));
  }
}

#endif

// A CUPS queue with a driver takes the raw job, and the report says the
// driver, not the label printer, had it, naming the default destination by
// its name; a raw queue needs no such word.
TEST_F(E2eBatch, ACupsQueueWithADriverIsNamedSo) {
  if (!testsupport::CupsServer::Installed() || !testsupport::CupsServer::PostScriptInstalled()) {
    GTEST_SKIP() << "cupsd or its filters are not installed";
  }
  testsupport::CupsServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  ASSERT_FALSE(server.AddRawQueue("labels", &why).empty()) << why;
  ASSERT_FALSE(server.AddPostScriptQueue("sheets", {}, &why).empty()) << why;
  ASSERT_TRUE(server.SetDefault("sheets", &why)) << why;
  const std::string driven =
      "labrix: the CUPS queue sheets is not a raw queue: its driver (Generic PostScript Printer), not the label "
      "printer, made the pages of the label bytes";
  const struct {
    const char* printer;
    std::vector<std::string> lines;  // the report's last lines
  } cases[] = {
      {"cups:labels", {"labrix: 3 labels printed to cups:labels"}},
      {"cups:sheets", {"labrix: 3 labels printed to cups:sheets", driven}},
      {"cups:", {"labrix: 3 labels printed to cups:", driven}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    WriteFile("TOLV.LBL", kCalls);
    const testsupport::ChildResult r = Batch({"--quiet", "disc"}, {std::string("LABRIX_PRINTER=") + c.printer});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    if (lines.size() > c.lines.size()) lines.erase(lines.begin(), lines.end() - static_cast<long>(c.lines.size()));
    EXPECT_EQ(lines, c.lines) << r.err;
  }
}

// On a terminal the progress is one line redrawn in place, gone once the
// run ends; the terminal is left as it was.
TEST_F(E2eBatch, ShowsABarOnATerminal) {
  std::string calls;
  for (int n = 0; n < 40; ++n) calls += "1$" + Station(n) + "$\r\n";
  WriteFile("TOLV.LBL", calls);
  Pty t;
  std::vector<std::string> argv = {LABRIX_EXE, "--batch", "disc"};
  ASSERT_TRUE(t.Start(argv, Options()));
  ASSERT_EQ(t.WaitExit(30000), 0) << t.Screen();
  t.Take(100);
  EXPECT_TRUE(Contains(t.Output(), "\rlabrix: [###############               ] 20 of 40")) << t.Output();
  EXPECT_FALSE(Contains(t.Output(), "% ("));
  EXPECT_FALSE(Contains(t.Screen(), "[#")) << t.Screen();
  EXPECT_TRUE(Contains(t.Screen(), "labrix: 40 labels printed to")) << t.Screen();
  EXPECT_FALSE(t.AltScreen());
  EXPECT_EQ(t.ModesNow().c_lflag, t.ModesBefore().c_lflag);
}

// Every window that ends or stops the run: its own lines on standard error,
// no key prompt and no exit screen's words, and its exit code.
TEST_F(E2eBatch, EachEndingHasItsCodeAndItsWindowsLines) {
  const std::string real_dir = fs::canonical(dir).string();
  const struct {
    const char* name;
    std::function<void()> set_up;
    std::vector<std::string> params;
    std::vector<std::string> env;
    bool unprivileged;
    int code;
    std::vector<std::string> lines;  // the report's last lines
    std::string labels;              // LABRIX.LBL afterwards; "*" for the new labels
  } cases[] = {
      {"no call list",
       [&] { fs::remove(dir + "/TOLV.LBL"); },
       {"disc"},
       {},
       false,
       10,
       {"labrix: TOLV.LBL not found in current directory.", "labrix: Please copy TOLV.LBL to the current directory."},
       "old\r\n"},
      {"no lookup program",
       [&] { RemoveLookup(); },
       {"disc"},
       {"PATH=" + dir + "/bin"},
       false,
       11,
       {"labrix: QLook.EXE not found in PATH.", "labrix: Copy QLook.exe from the CDROM to a dir in your PATH",
        "labrix: like C:\\DOS subdirectory."},
       "old\r\n"},
      {"a printer device that is not there",
       nullptr,
       {"disc"},
       {"LABRIX_PRINTER=/dev/labrix-no-printer"},
       false,
       12,
       {"labrix: Printer not ready.", "labrix: /dev/labrix-no-printer", "labrix: No such file or directory"},
       "old\r\n"},
      {"a printer device named outside ASCII",
       nullptr,
       {"disc"},
       {"LABRIX_PRINTER=/dev/labrix-ü€"},
       false,
       12,
       {"labrix: Printer not ready.", "labrix: /dev/labrix-ü€", "labrix: No such file or directory"},
       "old\r\n"},
      {"a pipe with no reader as the printer",
       [&] { mkfifo((dir + "/printer.fifo").c_str(), 0600); },
       {"disc"},
       {"LABRIX_PRINTER=" + dir + "/printer.fifo"},
       false,
       12,
       {"labrix: Printer not ready.", "labrix: " + dir + "/printer.fifo", "labrix: No such device or address"},
       "old\r\n"},
      {"a printer file that cannot be made",
       nullptr,
       {"disc"},
       {"LABRIX_PRINTER=" + dir + "/none/printer.out"},
       false,
       12,
       {"labrix: Printer not ready.", "labrix: " + dir + "/none/printer.out", "labrix: No such file or directory"},
       "*"},
      {"nothing found",
       [&] { WriteFile("TOLV.LBL", "1$K9ZZZ$\r\n"); },
       {"disc"},
       {},
       false,
       13,
       {"labrix: no label: line 1, K9ZZZ: not on the disc", "labrix: The file is empty.",
        "labrix: There is nothing to print.", "labrix: Use the 'S' option first."},
       ""},
      {"a label file that cannot be emptied",
       [&] { chmod((dir + "/LABRIX.LBL").c_str(), 0444); },
       {"disc"},
       {},
       true,
       14,
       {"labrix: TOLV.LBL: 5 lines read, 4 calls taken, 1 left out",
        "labrix: no label: line 2, \"2$QQ2ABC$y\": left out, not a US call (A, K, N or W)",
        "labrix: Failure resetting LABRIX.LBL"},
       "old\r\n"},
      {"no DISC",
       nullptr,
       {},
       {},
       false,
       1,
       {"labrix: No CDROM drive parameter passed.", "labrix: Please read .DOC file.",
        "labrix: LABRIX G:  (where G: = Your CDROM drive)", "labrix: ^^^^^^ ^^  (minimum required)"},
       "old\r\n"},
      {"a DISC that is not there",
       nullptr,
       {"nowhere"},
       {},
       false,
       15,
       {"labrix: The disc folder " + real_dir + "/nowhere does not exist."},
       "old\r\n"},
      {"a DISC that holds no call database",
       [&] { fs::create_directories(dir + "/Empty/cdb0"); },
       {"empty"},
       {},
       false,
       15,
       {"labrix: The disc folder " + real_dir +
        "/Empty holds no call database qlook can open: \"*** Could not find Quorbit file\""},
       "old\r\n"},
      {"a DISC whose path file names no database",
       [&] { WriteFile("moved/cdb0/QUORBIT.129", "G:\\CDB0\\GONE.129\r\n"); },
       {"moved"},
       {},
       false,
       15,
       {"labrix: The disc folder " + real_dir +
        "/moved holds no call database qlook can open: \"*** Could not open Quorbit file\""},
       "old\r\n"},
      {"a DISC that is a file",
       [&] { WriteFile("afile", ""); },
       {"afile"},
       {},
       false,
       15,
       {"labrix: The disc folder " + real_dir + "/afile is a file, not a folder."},
       "old\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("TOLV.LBL", kCalls);
    WriteFile("LABRIX.LBL", "old\r\n");
    chmod((dir + "/LABRIX.LBL").c_str(), 0644);
    if (!Exists("bin/qlook")) fs::copy_file(QLOOK_EXE, dir + "/bin/qlook");
    if (c.set_up) c.set_up();
    const testsupport::ChildResult r = Batch(c.params, c.env, c.unprivileged);
    EXPECT_EQ(r.status, c.code) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    if (lines.size() > c.lines.size()) lines.erase(lines.begin(), lines.end() - static_cast<long>(c.lines.size()));
    EXPECT_EQ(lines, c.lines) << r.err;
    for (const char* word : {"Press any key", "Program halted", "Program Halted", "Any key", "(R)etry"}) {
      EXPECT_FALSE(Contains(r.err, word)) << r.err;
    }
    const std::string labels = ReadFile("LABRIX.LBL");
    if (c.labels == "*") {
      EXPECT_EQ(labels.substr(0, kK0AAA.size()), kK0AAA);
    } else {
      EXPECT_EQ(labels, c.labels);
    }
    EXPECT_FALSE(Exists("temp.dat"));
  }
}

// Every regular file under `dir` by its path there, but the linked system
// tools.
std::map<std::string, std::string> AllFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), dir);
    if (name == "tools") it.disable_recursion_pending();
    if (fs::is_regular_file(it->symlink_status())) files[name] = testsupport::ReadFile(it->path());
  }
  return files;
}

// The printer is a POSIX path, taken as written; the disc's call database
// (by the name rule, by a link, through a path file), one of the program's
// own files, a pdf: FILE of another kind and a block device are refused with
// the printer window's lines before anything is emptied or looked up. Every
// file stays as it was.
TEST_F(E2eBatch, APrinterIsTakenAsWrittenAndIsNeverTheDiscOrADisk) {
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABELS.PRN", "printed before\r\n");
  const testsupport::ChildResult printed = Batch({"disc"}, {"LABRIX_PRINTER=labels.prn"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(ReadFile("LABELS.PRN"), "printed before\r\n");
  EXPECT_EQ(ReadFile("labels.prn"), ReadFile("LABRIX.LBL"));
  EXPECT_EQ(ReadFile("labels.prn").substr(0, kK0AAA.size()), kK0AAA);

  // A second disc folder whose path file names the first one's records.
  fs::create_directories(dir + "/copy/CDB0");
  WriteFile("copy/CDB0/QUORBIT.129", dir + "/disc/cdb0/quorbit.129\n");
  fs::create_symlink("disc/cdb0/quorbit.129", dir + "/records");
  // A block device that is no disk of this machine: even opened, it could
  // take no byte.
  const bool block = mknod((dir + "/blk").c_str(), S_IFBLK | 0600, makedev(240, 0)) == 0;
  const std::string database = "refused: it is the disc's call database";
  const struct {
    std::string printer, disc, reason;
  } cases[] = {
      {"disc/cdb0/quorbit.129", "disc", database},
      {"./disc/cdb0/QUORBIT.129", "disc", database},
      {"records", "disc", database},
      {"disc/cdb0/quorbit.129", "copy", database},
      {"copy/CDB0/QUORBIT.129", "copy", database},
      {"tolv.lbl", "disc", "refused: it is the call list TOLV.LBL"},
      {"pdf:LABELS.PRN", "disc", "refused: it exists and is not a PDF"},
      {block ? "blk" : "", "disc", "refused: it is a block device (a disk), not a printer"},
  };
  for (const auto& c : cases) {
    if (c.printer.empty()) continue;  // no device can be made here
    SCOPED_TRACE(c.printer + " on " + c.disc);
    WriteFile("LABRIX.LBL", "old\r\n");
    const std::map<std::string, std::string> before = AllFiles(dir);
    const testsupport::ChildResult r = Batch({c.disc}, {"LABRIX_PRINTER=" + c.printer});
    EXPECT_EQ(r.status, 12) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    if (lines.size() > 3) lines.erase(lines.begin(), lines.end() - 3);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"labrix: Printer not ready.", "labrix: " + c.printer, "labrix: " + c.reason}))
        << r.err;
    EXPECT_TRUE(AllFiles(dir) == before);
  }
}

// A label file that is the call list, by a symbolic or a hard link, is
// refused at start, before anything is written, with the window's lines and
// exit code 1; at the keyboard too.
TEST_F(E2eBatch, ALabelFileThatIsTheCallListIsRefusedBeforeAnythingIsWritten) {
  const std::vector<std::string> refused = {"labrix: LABRIX.LBL is the call list TOLV.LBL: one file.",
                                            "labrix: Remove LABRIX.LBL (a link to it) and start again."};
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    fs::remove(dir + "/LABRIX.LBL");
    WriteFile("TOLV.LBL", kCalls);
    if (hard) {
      fs::create_hard_link(dir + "/TOLV.LBL", dir + "/LABRIX.LBL");
    } else {
      fs::create_symlink("TOLV.LBL", dir + "/LABRIX.LBL");
    }
    const std::map<std::string, std::string> before = AllFiles(dir);
    const testsupport::ChildResult r = Batch({"disc"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.err), refused) << r.err;
    EXPECT_TRUE(AllFiles(dir) == before);
    EXPECT_FALSE(Exists("printer.out"));
  }
  const std::map<std::string, std::string> before = AllFiles(dir);
  Pty t;
  Start(t, {"disc", "N"});
  ASSERT_TRUE(t.WaitForText("LABRIX.LBL is the call list TOLV.LBL: one file.")) << t.Screen();
  Type(t, "x");
  EXPECT_EQ(t.WaitExit(), 1);
  std::map<std::string, std::string> after = AllFiles(dir);
  after.erase("sound.raw");  // the sound device's
  EXPECT_TRUE(after == before);
}

// qlook and lblsheet are found beside labrix, then along PATH: ones dropped
// into the mailing folder run only where PATH names that folder.
TEST_F(E2eBatch, ProgramsInTheMailingFolderRunOnlyWherePathNamesIt) {
  for (const char* name : {"qlook", "lblsheet"}) {
    WriteFile(name, std::string("#!/bin/sh\necho ") + name + " >> '" + dir + "/dropped.txt'\n");
    chmod((dir + "/" + name).c_str(), 0755);
  }
  WriteFile("TOLV.LBL", kCalls);
  std::vector<std::string> env = {"LABRIX_PRINTER=printer.out"};
#ifdef LBLSHEET_EXE
  env = {"LABRIX_PRINTER=pdf:labels.pdf"};
#endif
  const testsupport::ChildResult r = Batch({"disc"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists("dropped.txt"));
  EXPECT_EQ(ReadFile("LABRIX.LBL").substr(0, kK0AAA.size()), kK0AAA);
  env.push_back("PATH=:" + env_path);  // an empty entry names the current folder
  Batch({"disc"}, env);
  EXPECT_TRUE(Contains(ReadFile("dropped.txt"), "qlook\n")) << ReadFile("dropped.txt");
}

TEST_F(E2eBatch, ASecondRunInTheFolderIsRefusedWithItsWindowsLine) {
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", "old\r\n");
  const int held = open((dir + "/LABRIX.LBL").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const testsupport::ChildResult r = Batch({"disc"});
  close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), std::vector<std::string>{"labrix: LABRIX.LBL is in use by another LABRIX."});
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "old\r\n");
}

// labrix --batch disc started by a shell in the folder with `sig` handled
// as `action`, its output in `log`, whatever the test was started with.
pid_t StartWith(const std::string& dir, const std::vector<std::string>& env, int sig, void (*action)(int)) {
  const std::string cmd = "ulimit -c 0; cd '" + dir + "' && exec '" + std::string(LABRIX_EXE) + "' --batch disc";
  struct sigaction given = {}, old = {};
  given.sa_handler = action;
  sigaction(sig, &given, &old);
  const pid_t run = testsupport::StartChild({"/bin/sh", "-c", cmd}, env, dir + "/log");
  sigaction(sig, &old, nullptr);
  return run;
}

// A qlook that notes its process id in .child and never ends.
std::string HangingLookup(const std::string& dir) {
  return "echo $$ > '" + dir + "/.child.new'; mv '" + dir + "/.child.new' '" + dir + "/.child'\n" +
         "while :; do sleep 1; done\n";
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the lookup or the sheet program
// that runs, then the run, which says so and ends by the same signal.
TEST_F(E2eBatch, EndingSignalsEndTheRunningChildThenTheRun) {
  const std::string looking = " while looking up call 2 of 4; the labels written so far stay in LABRIX.LBL";
  const struct {
    int sig;
    const char* program;
    std::string says;
  } cases[] = {
      {SIGINT, "qlook", "labrix: ended by SIGINT" + looking},
      {SIGTERM, "qlook", "labrix: ended by SIGTERM" + looking},
      {SIGHUP, "qlook", "labrix: ended by SIGHUP" + looking},
      {SIGQUIT, "qlook", "labrix: ended by SIGQUIT" + looking},
      {SIGTERM, "lblsheet", "labrix: ended by SIGTERM while printing"},
  };
  WriteFile("TOLV.LBL", kCalls);
  const std::string real_qlook = dir + "/bin/qlook.real";
  fs::rename(dir + "/bin/qlook", real_qlook);
  const std::string hang = HangingLookup(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove(dir + "/.child");
    fs::remove(dir + "/log");
    if (std::string(c.program) == "qlook") {
      // The look at the disc (null) and the first call are answered, the second hangs.
      WriteFile("bin/qlook", "#!/bin/sh\ncase \"$1\" in K0AAA|null) exec '" + real_qlook + "' \"$@\" ;; esac\n" + hang);
    } else {
      WriteFile("bin/qlook", "#!/bin/sh\nexec '" + real_qlook + "' \"$@\"\n");
      WriteFile("bin/lblsheet", "#!/bin/sh\n[ \"$1\" = --check ] && exit 0\n" + hang);
    }
    chmod((dir + "/bin/qlook").c_str(), 0755);
    chmod((dir + "/bin/lblsheet").c_str(), 0755);
    const pid_t run = StartWith(dir, Environment({"LABRIX_PRINTER=pdf:labels.pdf"}), c.sig, SIG_DFL);
    ASSERT_GT(run, 0);
    ASSERT_TRUE(WaitFor([&] { return Exists(".child"); }, 20000));
    const pid_t child = static_cast<pid_t>(std::atoi(ReadFile(".child").c_str()));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(run, c.sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(900));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_FALSE(Alive(child));
    EXPECT_EQ(Lines(ReadFile("log")).back(), c.says) << ReadFile("log");
    EXPECT_EQ(ReadFile("LABRIX.LBL").substr(0, kK0AAA.size()), kK0AAA);
    EXPECT_FALSE(Exists("labels.pdf"));
  }
}

// A signal ignored at start stays ignored, as nohup asks: the run goes on
// through a hangup, and ends at SIGTERM.
TEST_F(E2eBatch, ASignalIgnoredAtStartStaysIgnored) {
  WriteFile("TOLV.LBL", "1$K0AAA$\r\n");
  WriteFile("bin/qlook", "#!/bin/sh\n" + HangingLookup(dir));
  chmod((dir + "/bin/qlook").c_str(), 0755);
  const pid_t run = StartWith(dir, Environment({}), SIGHUP, SIG_IGN);
  ASSERT_GT(run, 0);
  ASSERT_TRUE(WaitFor([&] { return Exists(".child"); }, 20000));
  ASSERT_EQ(kill(run, SIGHUP), 0);
  int status = 0;
  EXPECT_FALSE(WaitFor([&] { return waitpid(run, &status, WNOHANG) == run; }, 300));
  ASSERT_EQ(kill(run, SIGTERM), 0);
  ASSERT_EQ(waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(Alive(static_cast<pid_t>(std::atoi(ReadFile(".child").c_str()))));
}

}  // namespace
}  // namespace labrix_e2e
