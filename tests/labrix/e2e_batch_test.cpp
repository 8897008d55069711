// The real labrix --batch: the same files as an operator's D, S and P at the
// keyboard, the report on standard error (with no terminal at all, and on
// one), each ending's exit code and message, and the signals that end a run.
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/labrix/e2e_fixture.h"
#include "tests/support/child.h"
#include "tests/support/pdf.h"
#include "tools/calldb/generator.h"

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
// limit window shows. The answers do not matter here: a lookup that says
// nothing is taken as found.
TEST_F(E2eBatch, AListThatJustFillsTheTableLeavesNothingUnread) {
  std::string list;
  for (int n = 0; n < 2048; ++n) list += "1$K0AAA$\r\n";
  WriteFile("TOLV.LBL", list);
  WriteFile("bin/qlook", "#!/bin/sh\n");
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
       1,
       {"labrix: no label: line 2, \"2$QQ2ABC$y\": left out, not a US call (A, K, N or W)",
        "labrix: I/O ERROR attempting to open TEMP.DAT file."},
       ""},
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
    // Only the failed lookup's answer stays, as the fatal ending leaves it.
    EXPECT_EQ(Exists("temp.dat"), c.params == std::vector<std::string>{"nowhere"});
  }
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
      // The first call is answered, the second hangs.
      WriteFile("bin/qlook", "#!/bin/sh\n[ \"$1\" = K0AAA ] && exec '" + real_qlook + "' \"$@\"\n" + hang);
    } else {
      WriteFile("bin/qlook", "#!/bin/sh\nexec '" + real_qlook + "' \"$@\"\n");
      WriteFile("bin/lblsheet", "#!/bin/sh\n" + hang);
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
