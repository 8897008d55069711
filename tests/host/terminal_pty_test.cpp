#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "tests/support/ptyrun.h"

namespace {

using ptyrun::Memory;
using ptyrun::PtyRun;

void ExpectModesRestored(const PtyRun& run) {
  const termios before = run.ModesBefore(), now = run.ModesNow();
  EXPECT_EQ(before.c_iflag, now.c_iflag);
  EXPECT_EQ(before.c_oflag, now.c_oflag);
  EXPECT_EQ(before.c_cflag, now.c_cflag);
  EXPECT_EQ(before.c_lflag, now.c_lflag);
  EXPECT_EQ(std::memcmp(before.c_cc, now.c_cc, sizeof now.c_cc), 0);
}

struct TermCase {
  const char* name;
  const char* term;
  bool bright;  // 16 colours and enough pairs
  const char* lc_all;
  const char* entry = nullptr;  // terminfo source for `term`, compiled for the run
  friend void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }
};

// A terminal type of our own, compiled into a fresh TERMINFO directory.
class CompiledTerminfo {
 public:
  explicit CompiledTerminfo(const char* entry) {
    char dir[] = "/tmp/ptyrun-terminfo.XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    const std::string src = dir_ + "/entry.src";
    if (FILE* f = std::fopen(src.c_str(), "w")) {
      std::fputs(entry, f);
      std::fclose(f);
    }
    const std::string cmd = "tic -o '" + dir_ + "' '" + src + "' 2>/dev/null";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  ~CompiledTerminfo() {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

class Paint : public ::testing::TestWithParam<TermCase> {};

// Every code and attribute on screen as in video memory; a normal end gives
// the terminal back and leaves the exit text on the ordinary screen.
TEST_P(Paint, ScreenMatchesVideoMemoryThenExitRestores) {
  ptyrun::Options options;
  options.term = GetParam().term;
  options.lc_all = GetParam().lc_all;
  std::optional<CompiledTerminfo> terminfo;
  if (GetParam().entry) {
    terminfo.emplace(GetParam().entry);
    ASSERT_TRUE(terminfo->ok());
    options.terminfo = terminfo->dir();
  }
  PtyRun run(TERMINAL_FIXTURE, "paint", options);
  Memory memory;
  ASSERT_TRUE(run.AwaitScreen(&memory));
  EXPECT_TRUE(run.AltScreen());
  std::string why;
  EXPECT_TRUE(ptyrun::Matches(run, memory, GetParam().bright, &why)) << why;
  run.Type("x");
  const int status = run.AwaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
  bool found = false;
  for (int r = 0; r < 25; ++r) found = found || run.Text(r).find("Goodbye from the fixture.") != std::string::npos;
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Paint,
                         ::testing::Values(TermCase{"Xterm256", "xterm-256color", true, ""},
                                           TermCase{"Xterm8", "xterm", false, ""},
                                           TermCase{"Screen256", "screen-256color", true, ""},
                                           TermCase{"PlainCLocale", "xterm-256color", true, "C"},
                                           // exactly the 128 pairs that 16 colours on 8 backgrounds need
                                           TermCase{"Sixteen128Pairs", "xterm-16c128", true, "",
                                                    "xterm-16c128|16 colours in 128 pairs,\n"
                                                    "\tcolors#16, pairs#128, use=xterm-256color,\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C while the program only writes text ends it as Ctrl-Break does.
TEST(Break, CtrlCDuringTextOutputEndsWith255) {
  PtyRun run(TERMINAL_FIXTURE, "write");
  Memory memory;
  ASSERT_TRUE(run.AwaitScreen(&memory));
  run.Type("\x03");
  const int status = run.AwaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 255);
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
  bool found = false;
  for (int r = 0; r < 25; ++r) found = found || run.Text(r) == "^C";
  EXPECT_TRUE(found);
}

TEST(Window, OpenWriteAndCloseShowEachStage) {
  PtyRun run(TERMINAL_FIXTURE, "window");
  for (int stage = 0; stage < 4; ++stage) {
    if (stage > 0) run.Type(" ");
    Memory memory;
    ASSERT_TRUE(run.AwaitScreen(&memory)) << stage;
    std::string why;
    EXPECT_TRUE(ptyrun::Matches(run, memory, true, &why)) << "stage " << stage << ": " << why;
  }
  run.Type(" ");
  EXPECT_TRUE(WIFEXITED(run.AwaitExit()));
}

TEST(Keys, TerminalInputArrivesAsPcCodes) {
  PtyRun run(TERMINAL_FIXTURE, "keys");
  Memory memory;
  ASSERT_TRUE(run.AwaitScreen(&memory));
  struct {
    const char* input;
    std::vector<int> codes;
  } cases[] = {
      {"a", {'a'}},          {"\r", {13}},          {"\x7f", {8}},           {"\t", {9}},
      {"\x1bOP", {0, 0x3B}}, {"\x1b[24~", {0, 0x86}}, {"\x1b[A", {0, 0x48}}, {"\x1b[3~", {0, 0x53}},
      {"\x1bx", {0, 0x2D}},  {"\x1b[1;5C", {0, 0}},  {"\xc3\xa9", {0x82}},   {"\x1b", {27}},
      {"\x03", {3, -2}},
  };
  for (const auto& c : cases) {
    run.Type(c.input);
    for (int want : c.codes) EXPECT_EQ(run.AwaitKey(), want) << "input " << testing::PrintToString(c.input);
  }
  run.Type("q");
  EXPECT_EQ(run.AwaitKey(), 'q');
  const int status = run.AwaitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectModesRestored(run);
}

class Terminate : public ::testing::TestWithParam<const char*> {};

// A signal from outside, whatever the program is waiting in, gives the
// terminal back and ends the program by that signal.
TEST_P(Terminate, SigtermRestoresTheTerminal) {
  PtyRun run(TERMINAL_FIXTURE, GetParam());
  Memory memory;
  ASSERT_TRUE(run.AwaitScreen(&memory));
  EXPECT_TRUE(run.AltScreen());
  run.Kill(SIGTERM);
  const int status = run.AwaitExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
}

INSTANTIATE_TEST_SUITE_P(Waits, Terminate, ::testing::Values("wait", "delay", "tone"));

TEST(Terminate, SighupAndSigintEndByTheirSignal) {
  for (int sig : {SIGHUP, SIGINT}) {
    PtyRun run(TERMINAL_FIXTURE, "wait");
    Memory memory;
    ASSERT_TRUE(run.AwaitScreen(&memory));
    run.Kill(sig);
    const int status = run.AwaitExit();
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    ExpectModesRestored(run);
  }
}

// Ctrl-Z under a shell's job control: the job stops with the terminal given
// back, and continued it draws its screen again.
TEST(Suspend, CtrlZStopsWithTheTerminalRestoredAndResumeRedraws) {
  ptyrun::Options options;
  options.job_control = true;
  PtyRun run(TERMINAL_FIXTURE, "paint", options);
  Memory memory;
  ASSERT_TRUE(run.AwaitScreen(&memory));
  run.Type("\x1a");
  ASSERT_TRUE(run.AwaitTag('Z'));
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
  run.Continue();
  std::string why;
  EXPECT_TRUE(run.AwaitScreenState([&] { return run.AltScreen() && ptyrun::Matches(run, memory, true, &why); }))
      << why;
  run.Type("x");
  const int status = run.AwaitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectModesRestored(run);
}

TEST(Resize, StartOnASmallTerminalShowsTheNoticeUntilItGrows) {
  ptyrun::Options options;
  options.rows = 24;
  PtyRun run(TERMINAL_FIXTURE, "paint", options);
  Memory memory;
  ASSERT_TRUE(run.AwaitScreen(&memory));
  EXPECT_NE(run.Text(0).find("80 x 25"), std::string::npos);
  run.Resize(25, 80);
  std::string why;
  EXPECT_TRUE(run.AwaitScreenState([&] { return ptyrun::Matches(run, memory, true, &why); })) << why;
}

TEST(Resize, SmallTerminalShowsNoticeAndLargerOneRedraws) {
  PtyRun run(TERMINAL_FIXTURE, "paint");
  Memory memory;
  ASSERT_TRUE(run.AwaitScreen(&memory));
  run.Resize(20, 70);
  EXPECT_TRUE(run.AwaitScreenState([&] { return run.Text(0).find("80 x 25") != std::string::npos; }));
  run.Resize(30, 100);
  std::string why;
  EXPECT_TRUE(run.AwaitScreenState([&] { return ptyrun::Matches(run, memory, true, &why); })) << why;
  run.Type("x");
  EXPECT_TRUE(WIFEXITED(run.AwaitExit()));
}

}  // namespace
