// The real terminal devices on a pseudo-terminal: the fixture draws known
// screens and reports them on descriptor 3 ('S' + the 4000 bytes of the page
// + cursor column and row, a key as 'K' + code, a Ctrl-Break as 'B'); the
// screen libvterm shows is held to them.
#include <signal.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/pty.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::Pty;
using testsupport::PtyOptions;
using testsupport::Shot;

// The fixture in `mode` on a terminal as `options` say.
void StartFixture(Pty& run, const char* mode, PtyOptions options = {}) {
  options.reports = true;
  ASSERT_TRUE(run.Start({TERMINAL_FIXTURE, mode}, options));
}

// Reads until the fixture reports a presented screen.
bool AwaitScreen(Pty& run, Shot* memory) {
  std::string& r = run.Reports();
  if (!run.WaitUntil([&] { return r.size() >= 4003 && r[0] == 'S'; }, 5000)) return false;
  memory->cells.assign(r.begin() + 1, r.begin() + 4001);
  memory->cursor_col = static_cast<std::uint8_t>(r[4001]) + 1;
  memory->cursor_row = static_cast<std::uint8_t>(r[4002]) + 1;
  r.erase(0, 4003);
  run.Take();  // whatever the fixture wrote before it reported
  return true;
}

// Reads until the fixture reports a key code, or a Ctrl-Break (-2); -1 on timeout.
int AwaitKey(Pty& run) {
  std::string& r = run.Reports();
  if (!run.WaitUntil([&] { return (!r.empty() && r[0] == 'B') || (r.size() >= 2 && r[0] == 'K'); }, 5000)) {
    return -1;
  }
  const int code = r[0] == 'B' ? -2 : static_cast<std::uint8_t>(r[1]);
  r.erase(0, r[0] == 'B' ? 1 : 2);
  return code;
}

int Ansi(int pc) { return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// True when every cell of the page and the cursor look on the terminal as
// the display shows them: `bright` for a terminal with 16 colours, otherwise
// bright foregrounds are bold. Explains the first difference in `why`.
bool Matches(const Pty& run, const Shot& memory, bool bright, std::string* why) {
  char msg[200];
  VTermScreen* screen = vterm_obtain_screen(run.Vterm());
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const std::uint8_t code = memory.Char(c + 1, r + 1);
      const std::uint8_t attr = memory.Attr(c + 1, r + 1);
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      const char32_t want = cp437::Glyph(code);
      const char32_t got = cell.chars[0] ? cell.chars[0] : U' ';
      const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
      const bool defaults = bright ? (attr & 0x7F) == 0x07 : (attr & 0x77) == 0x07;
      const bool bg_ok = defaults ? VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)
                                  : VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == Ansi(bg);
      bool fg_ok = true, bold_ok = true, blink_ok = true;
      if (want != U' ') {  // a blank shows no foreground
        fg_ok = defaults ? VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)
                         : VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == Ansi(bright ? fg : fg & 7);
        bold_ok = cell.attrs.bold == (!bright && fg >= 8);
        blink_ok = cell.attrs.blink == ((attr & 0x80) != 0);
      }
      if (got == want && bg_ok && fg_ok && bold_ok && blink_ok) continue;
      std::snprintf(
          msg, sizeof msg,
          "cell row %d col %d (code %02X attr %02X): glyph U+%04X want U+%04X, fg %s, bg %s, bold %s, blink %s", r, c,
          code, attr, static_cast<unsigned>(got), static_cast<unsigned>(want), fg_ok ? "ok" : "wrong",
          bg_ok ? "ok" : "wrong", bold_ok ? "ok" : "wrong", blink_ok ? "ok" : "wrong");
      *why = msg;
      return false;
    }
  }
  const Shot shown = run.Now();
  if (shown.cursor_row != memory.cursor_row || shown.cursor_col != memory.cursor_col || !run.CursorVisible()) {
    std::snprintf(msg, sizeof msg, "cursor at row %d col %d%s, want row %d col %d", shown.cursor_row, shown.cursor_col,
                  run.CursorVisible() ? "" : " (hidden)", memory.cursor_row, memory.cursor_col);
    *why = msg;
    return false;
  }
  return true;
}

// True when a row of the screen reads `text`, blanks after it aside.
bool ShowsRow(const Pty& run, const std::string& text) {
  const Shot s = run.Now();
  for (int r = 1; r <= s.rows; ++r) {
    std::string row = s.Glyphs(r);
    row.erase(row.find_last_not_of(' ') + 1);
    if (row == text) return true;
  }
  return false;
}

void ExpectModesRestored(const Pty& run) {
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
    testsupport::WriteFile(dir_ / "entry.src", entry);
    ok_ = testsupport::RunChild({"tic", "-o", dir_.path(), dir_ / "entry.src"}).status == 0;
  }
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_.path(); }

 private:
  testsupport::ScratchDir dir_;
  bool ok_ = false;
};

class Paint : public ::testing::TestWithParam<TermCase> {};

// Every code and attribute on screen as in video memory; a normal end gives
// the terminal back and leaves the exit text on the ordinary screen.
TEST_P(Paint, ScreenMatchesVideoMemoryThenExitRestores) {
  PtyOptions options;
  options.term = GetParam().term;
  if (*GetParam().lc_all) options.env.push_back(std::string("LC_ALL=") + GetParam().lc_all);
  std::optional<CompiledTerminfo> terminfo;
  if (GetParam().entry) {
    terminfo.emplace(GetParam().entry);
    ASSERT_TRUE(terminfo->ok());
    options.env.push_back("TERMINFO=" + terminfo->dir());
  }
  Pty run;
  StartFixture(run, "paint", options);
  Shot memory;
  ASSERT_TRUE(AwaitScreen(run, &memory));
  EXPECT_TRUE(run.AltScreen());
  std::string why;
  EXPECT_TRUE(Matches(run, memory, GetParam().bright, &why)) << why;
  run.Send("x");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Signal(), 0);
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
  EXPECT_TRUE(ShowsRow(run, "Goodbye from the fixture.")) << run.Screen();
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
  Pty run;
  StartFixture(run, "write");
  Shot memory;
  ASSERT_TRUE(AwaitScreen(run, &memory));
  run.Send("\x03");
  EXPECT_EQ(run.WaitExit(), 255);
  EXPECT_EQ(run.Signal(), 0);
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
  EXPECT_TRUE(ShowsRow(run, "^C")) << run.Screen();
}

TEST(Window, OpenWriteAndCloseShowEachStage) {
  Pty run;
  StartFixture(run, "window");
  for (int stage = 0; stage < 4; ++stage) {
    if (stage > 0) run.Send(" ");
    Shot memory;
    ASSERT_TRUE(AwaitScreen(run, &memory)) << stage;
    std::string why;
    EXPECT_TRUE(Matches(run, memory, true, &why)) << "stage " << stage << ": " << why;
  }
  run.Send(" ");
  EXPECT_EQ(run.WaitExit(), 0);
}

TEST(Keys, TerminalInputArrivesAsPcCodes) {
  Pty run;
  StartFixture(run, "keys");
  Shot memory;
  ASSERT_TRUE(AwaitScreen(run, &memory));
  struct {
    const char* input;
    std::vector<int> codes;
  } cases[] = {
      {"a", {'a'}},          {"\r", {13}},           {"\x7f", {8}},
      {"\t", {9}},           {"\x1bOP", {0, 0x3B}},  {"\x1b[24~", {0, 0x86}},
      {"\x1b[A", {0, 0x48}}, {"\x1b[3~", {0, 0x53}}, {"\x1bx", {0, 0x2D}},
      {"\x1b[1;5C", {0, 0}}, {"\xc3\xa9", {0x82}},   {"\x1b", {27}},
      {"\x03", {3, -2}},
  };
  for (const auto& c : cases) {
    run.Send(c.input);
    for (int want : c.codes) EXPECT_EQ(AwaitKey(run), want) << "input " << testing::PrintToString(c.input);
  }
  run.Send("q");
  EXPECT_EQ(AwaitKey(run), 'q');
  EXPECT_EQ(run.WaitExit(), 0);
  ExpectModesRestored(run);
}

class Terminate : public ::testing::TestWithParam<const char*> {};

// A signal from outside, whatever the program is waiting in, gives the
// terminal back and ends the program by that signal.
TEST_P(Terminate, SigtermRestoresTheTerminal) {
  Pty run;
  StartFixture(run, GetParam());
  Shot memory;
  ASSERT_TRUE(AwaitScreen(run, &memory));
  EXPECT_TRUE(run.AltScreen());
  run.Kill(SIGTERM);
  run.WaitExit();
  EXPECT_EQ(run.Signal(), SIGTERM);
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
}

INSTANTIATE_TEST_SUITE_P(Waits, Terminate, ::testing::Values("wait", "delay", "tone"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(Terminate, SighupAndSigintEndByTheirSignal) {
  for (int sig : {SIGHUP, SIGINT}) {
    Pty run;
    StartFixture(run, "wait");
    Shot memory;
    ASSERT_TRUE(AwaitScreen(run, &memory));
    run.Kill(sig);
    run.WaitExit();
    EXPECT_EQ(run.Signal(), sig);
    ExpectModesRestored(run);
  }
}

// Ctrl-Z under a shell's job control: the job stops with the terminal given
// back, and continued it draws its screen again.
TEST(Suspend, CtrlZStopsWithTheTerminalRestoredAndResumeRedraws) {
  PtyOptions options;
  options.job_control = true;
  Pty run;
  StartFixture(run, "paint", options);
  Shot memory;
  ASSERT_TRUE(AwaitScreen(run, &memory));
  run.Send("\x1a");
  ASSERT_TRUE(run.WaitReport('Z'));
  ExpectModesRestored(run);
  EXPECT_FALSE(run.AltScreen());
  run.Continue();
  std::string why;
  EXPECT_TRUE(run.WaitUntil([&] { return run.AltScreen() && Matches(run, memory, true, &why); }, 5000)) << why;
  run.Send("x");
  EXPECT_EQ(run.WaitExit(), 0);
  ExpectModesRestored(run);
}

TEST(Resize, StartOnASmallTerminalShowsTheNoticeUntilItGrows) {
  PtyOptions options;
  options.rows = 24;
  Pty run;
  StartFixture(run, "paint", options);
  Shot memory;
  ASSERT_TRUE(AwaitScreen(run, &memory));
  EXPECT_NE(run.Row(1).find("80 x 25"), std::string::npos);
  run.Resize(25, 80);
  std::string why;
  EXPECT_TRUE(run.WaitUntil([&] { return Matches(run, memory, true, &why); }, 5000)) << why;
}

TEST(Resize, SmallTerminalShowsNoticeAndLargerOneRedraws) {
  Pty run;
  StartFixture(run, "paint");
  Shot memory;
  ASSERT_TRUE(AwaitScreen(run, &memory));
  run.Resize(20, 70);
  EXPECT_TRUE(run.WaitUntil([&] { return run.Row(1).find("80 x 25") != std::string::npos; }, 5000));
  run.Resize(30, 100);
  std::string why;
  EXPECT_TRUE(run.WaitUntil([&] { return Matches(run, memory, true, &why); }, 5000)) << why;
  run.Send("x");
  EXPECT_EQ(run.WaitExit(), 0);
}

}  // namespace
