#include "host/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/alsaspeaker.h"
#include "host/cp437.h"
#include "host/endsignals.h"
#include "host/keydecoder.h"
#include "host/realclock.h"
#include "pc/pc.h"

namespace terminal {
namespace {

constexpr int kCols = 80, kRows = 25;
// How often text output looks for a Ctrl-C that came in meanwhile.
constexpr std::uint64_t kBreakPollMs = 2;

int signal_pipe[2] = {-1, -1};
// Set before a signal's byte goes into the pipe, so that the pipe is read
// only when something is in it.
volatile std::sig_atomic_t signalled = 0;
// SIGCHLD wakes a wait for a child where the system has no pidfd.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD};

void OnSignal(int sig) {
  const int saved = errno;
  signalled = 1;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &b, 1);
  errno = saved;
}

void Catch(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // the program's own reads and writes go on
  sigaction(sig, &sa, nullptr);
}

// Attribute 07h is the terminal's own colours; every other attribute is a
// colour pair. With 16 colours and enough pairs the bright foregrounds are
// colours of their own, otherwise they are bold.
class Colours {
 public:
  void Init() {
    if (!has_colors() || start_color() == ERR) return;
    const bool defaults = use_default_colors() == OK;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {  // pairs 0-127
      bright_ = true;
    } else if (COLORS < 8 || COLOR_PAIRS < 64) {
      return;
    }
    colour_ = true;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < (bright_ ? 16 : 8); ++fg)
        if (short pair = Pair(fg, bg); pair != 0)
          init_pair(pair, static_cast<short>(Ansi(fg)), static_cast<short>(Ansi(bg)));
    if (!defaults) init_pair(0, COLOR_WHITE, COLOR_BLACK);
  }

  void Of(std::uint8_t attr, attr_t* a, short* pair) const {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    *a = (attr & 0x80) ? A_BLINK : A_NORMAL;
    if (!colour_) {  // monochrome: bright is bold, a coloured background reverse
      if (fg >= 8) *a |= A_BOLD;
      if (bg != 0) *a |= A_REVERSE;
      *pair = 0;
      return;
    }
    if (!bright_ && fg >= 8) *a |= A_BOLD;
    *pair = Pair(bright_ ? fg : fg & 7, bg);
  }

 private:
  // PC colour numbers have red and blue the other way round from ANSI's.
  static int Ansi(int pc) { return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }
  // 07h uses pair 0, the terminal's defaults; 00h takes the pair 07h leaves.
  short Pair(int fg, int bg) const {
    const int k = bg * (bright_ ? 16 : 8) + fg;
    if (k == 7) return 0;
    return static_cast<short>(k == 0 ? 7 : k);
  }
  bool colour_ = false, bright_ = false;
};

class Terminal final : public pc::Display, public pc::Keyboard {
 public:
  bool Start();

  void Present() override;
  void PresentPaced() override;
  void Bell() override;
  void Finish(const char* exit_text) override;

  bool KeyWaiting() override;
  std::uint8_t ReadCode() override;
  void Discard() override;
  bool TakeBreak() override;
  Wake WaitOutside(int fd, int ms) override;
  void EndBySignal() override;

  // Waits up to `ms` for input or a signal and acts on what came; true
  // when input was read.
  bool Pump(int ms);

 private:
  bool ReadInput();
  void TakeKeyEvents();
  bool Service();
  [[noreturn]] void Terminate(int sig);
  void Suspend();
  void Resize();
  void Repaint();
  void Paint();
  void Draw(int row, int col, std::uint8_t code, std::uint8_t attr);
  bool TooSmall() const { return LINES < kRows || COLS < kCols; }

  bool on_ = false;
  SCREEN* screen_ = nullptr;
  Colours colours_;
  keydecoder::Decoder keys_;
  bool break_ = false;
  std::uint64_t break_polled_ms_ = 0;
  std::uint64_t presented_ms_ = 0;
  // While a child runs, a signal that ends the program waits here until
  // the child has been ended; 0 when none.
  int ending_signal_ = 0;
  bool defer_ending_ = false;
  // What the terminal shows: character and attribute per cell, the cursor.
  std::uint16_t shown_[kRows][kCols] = {};
  int cursor_row_ = -1, cursor_col_ = -1;
  bool stale_ = true;  // everything must be drawn again
};

Terminal the_terminal;
alsaspeaker::AlsaSpeaker* the_speaker = nullptr;
realclock::RealClock* the_clock = nullptr;

void Wait(unsigned ms) {
  the_terminal.Present();
  the_terminal.Pump(static_cast<int>(ms));  // keys typed meanwhile are kept
}

// ncursesw writes the locale's encoding; the screen is written in UTF-8
// even where the locale is plain C.
void UseUtf8() {
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");
}

bool Terminal::Start() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("labrix: standard input and output must be a terminal\n", stderr);
    return false;
  }
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // Installed before ncurses starts, so that it keeps its hands off them.
  for (int sig : kSignals) Catch(sig, OnSignal);
  UseUtf8();
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    std::fputs("labrix: the terminal type (TERM) is not known\n", stderr);
    return false;
  }
  // Without cursor addressing the screen cannot be drawn, only typed blind.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  // terminfo's own mark for a capability that is not a string.
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fputs("labrix: the terminal (TERM) cannot show the screen: it has no cursor addressing\n", stderr);
    return false;
  }
  // Until its first endwin, this ncurses flushes its output after every
  // cursor move, so one update would cost a write per line; the first
  // refresh after this endwin takes the screen back.
  endwin();
  raw();
  noecho();
  nonl();
  // No look for typed-ahead keys in the middle of an update: that flushes
  // the output as well.
  typeahead(-1);
  // Raw bytes in: no signals from keys, eight bits, no flow control.
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | BRKINT);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  colours_.Init();
  on_ = true;
  Resize();  // the screen, or the notice on a terminal too small for it
  return true;
}

void Terminal::Draw(int row, int col, std::uint8_t code, std::uint8_t attr) {
  wchar_t text[2] = {static_cast<wchar_t>(cp437::Glyph(code)), 0};
  attr_t a;
  short pair;
  colours_.Of(attr, &a, &pair);
  cchar_t cell;
  setcchar(&cell, text, a, pair, nullptr);
  mvadd_wchnstr(row, col, &cell, 1);
}

void Terminal::Repaint() {
  stale_ = true;
  clearok(curscr, TRUE);
}

void Terminal::Present() {
  if (!on_) return;
  Service();
  Paint();
  presented_ms_ = realclock::NowMs();
}

void Terminal::PresentPaced() {
  if (realclock::NowMs() - presented_ms_ >= pc::kPresentPaceMs) Present();
}

// The active page as the display adapter shows it; columns past the mode's
// width are blank. A page that lies wholly in the video region is copied a
// row at a time (its words are little-endian, as on this host), one that
// leaves it or wraps its segment is read word by word.
void ReadPage(std::uint16_t (&cells)[kRows][kCols]) {
  const std::uint16_t seg = pc::ActiveSegment();
  const std::uint16_t page = pc::PeekWord(pc::kBiosSeg, pc::kBdaPageStart);
  int columns = pc::PeekWord(pc::kBiosSeg, pc::kBdaColumns);
  if (columns <= 0 || columns > kCols) columns = kCols;
  const std::uint8_t* video = pc::VideoRun(seg, page, static_cast<std::uint32_t>(kRows * columns * 2));
  for (int r = 0; r < kRows; ++r) {
    std::uint16_t* row = cells[r];
    if (video && std::endian::native == std::endian::little) {
      std::memcpy(row, video + r * columns * 2, static_cast<std::size_t>(columns) * 2);
    } else {
      for (int c = 0; c < columns; ++c) {
        row[c] = pc::PeekWord(seg, static_cast<std::uint16_t>(page + (r * columns + c) * 2));
      }
    }
    for (int c = columns; c < kCols; ++c) row[c] = 0x0720;
  }
}

void Terminal::Paint() {
  if (TooSmall()) return;
  if (stale_) erase();
  std::uint16_t page[kRows][kCols];
  ReadPage(page);
  bool changed = stale_;
  for (int r = 0; r < kRows; ++r) {
    if (!stale_ && std::memcmp(page[r], shown_[r], sizeof page[r]) == 0) continue;
    for (int c = 0; c < kCols; ++c) {
      const std::uint16_t cell = page[r][c];
      if (!stale_ && cell == shown_[r][c]) continue;
      shown_[r][c] = cell;
      Draw(r, c, static_cast<std::uint8_t>(cell), static_cast<std::uint8_t>(cell >> 8));
      changed = true;
    }
  }
  const std::uint16_t cursor = pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor);
  const int row = cursor >> 8, col = cursor & 0xFF;
  if (changed || row != cursor_row_ || col != cursor_col_) {
    const bool visible = row < kRows && col < kCols;
    curs_set(visible ? 1 : 0);
    if (visible) move(row, col);
    cursor_row_ = row;
    cursor_col_ = col;
    refresh();
  }
  stale_ = false;
}

// The text written before the bell byte is on the screen when it rings.
void Terminal::Bell() {
  if (!on_) return;
  Present();
  beep();
}

void Terminal::Finish(const char* exit_text) {
  if (on_) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    on_ = false;
  }
  for (const char* p = exit_text; *p; ++p) {
    const auto b = static_cast<std::uint8_t>(*p);
    if (b == '\n' || b == '\r' || b == '\t')
      std::fputc(b, stdout);
    else
      std::fputs(cp437::GlyphUtf8(b), stdout);
  }
  std::fflush(stdout);
}

// `ms` capped by the key decoder's escape delay.
int Capped(int ms, const keydecoder::Decoder& keys) {
  const int expiry = keys.MsUntilExpiry(realclock::NowMs());
  return expiry >= 0 && (ms < 0 || expiry < ms) ? expiry : ms;
}

bool Terminal::Pump(int ms) {
  if (!on_) return false;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  bool got = false;
  if (poll(fds, 2, Capped(ms, keys_)) > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) got = ReadInput();
  TakeKeyEvents();
  Service();
  return got;
}

// Reads what the terminal has sent into the key decoder; true when
// something came.
bool Terminal::ReadInput() {
  std::uint8_t buf[256];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {  // the terminal is gone
    if (!defer_ending_) Terminate(SIGHUP);
    ending_signal_ = SIGHUP;
  }
  if (n > 0) keys_.Feed(buf, static_cast<std::size_t>(n), realclock::NowMs());
  return n > 0;
}

void Terminal::TakeKeyEvents() {
  keys_.Expire(realclock::NowMs());
  if (keys_.TakeBreak()) break_ = true;
  if (keys_.TakeSuspend()) Suspend();
}

// Acts on the signals noted since the last call; true when a child ended.
// A signal that ends the program ends it here, unless a wait for a child
// defers it.
bool Terminal::Service() {
  if (ending_signal_ && !defer_ending_) Terminate(ending_signal_);
  if (!signalled) return false;
  signalled = 0;
  unsigned char sigs[64];
  bool redraw = false, child = false;
  for (;;) {
    const ssize_t n = read(signal_pipe[0], sigs, sizeof sigs);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      switch (sigs[i]) {
        case SIGTSTP:
          Suspend();
          break;       // pauses here until continued
        case SIGCONT:  // whoever stopped the program may have changed the modes
          reset_prog_mode();
          redraw = true;
          break;
        case SIGWINCH:
          redraw = true;
          break;
        case SIGCHLD:
          child = true;
          break;
        default:
          if (!defer_ending_) Terminate(sigs[i]);
          if (!ending_signal_) ending_signal_ = sigs[i];
      }
    }
  }
  if (redraw) Resize();
  return child;
}

Terminal::Wake Terminal::WaitOutside(int fd, int ms) {
  if (!on_) return pc::WaitOnFd(fd, ms);
  const std::uint64_t deadline = realclock::NowMs() + static_cast<std::uint64_t>(ms < 0 ? 0 : ms);
  defer_ending_ = true;
  Wake wake = Wake::kTimeout;
  for (;;) {
    const bool child = Service();
    if (ending_signal_) {
      wake = Wake::kSignal;
      break;
    }
    if (break_) {
      wake = Wake::kBreak;
      break;
    }
    if (child && fd < 0) {
      wake = Wake::kReady;
      break;
    }
    const std::uint64_t now = realclock::NowMs();
    if (ms >= 0 && now >= deadline) break;
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = poll(fds, fd >= 0 ? 3 : 2, Capped(ms < 0 ? -1 : static_cast<int>(deadline - now), keys_));
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
    TakeKeyEvents();
    if (n > 0 && fd >= 0 && fds[2].revents) {
      Service();  // a signal that came with the child's end is acted on first
      wake = ending_signal_ ? Wake::kSignal : Wake::kReady;
      break;
    }
  }
  defer_ending_ = false;
  return wake;
}

void Terminal::EndBySignal() {
  if (ending_signal_) Terminate(ending_signal_);
}

void Terminal::Terminate(int sig) {
  pc::RunEndingAction();
  endwin();
  on_ = false;
  endsignals::Raise(sig);
}

void Terminal::Suspend() {
  endwin();
  signal(SIGTSTP, SIG_DFL);
  kill(0, SIGTSTP);  // the whole job stops, as for Ctrl-Z in a shell
  Catch(SIGTSTP, OnSignal);
  Resize();  // the terminal may have changed meanwhile
}

void Terminal::Resize() {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
  Repaint();
  if (!TooSmall()) {
    Paint();
    return;
  }
  erase();
  curs_set(0);
  mvaddstr(0, 0, "The screen needs 80 x 25; please enlarge the terminal.");
  refresh();
}

bool Terminal::KeyWaiting() {
  Pump(0);
  return keys_.HasCode();
}

std::uint8_t Terminal::ReadCode() {
  Present();
  for (;;) {
    if (break_) return 3;
    if (keys_.HasCode()) return keys_.PopCode();
    Pump(-1);
  }
}

void Terminal::Discard() {
  // What has come in is thrown away too; a Ctrl-C in it still counts.
  while (Pump(0)) {
  }
  keys_.Clear();
}

bool Terminal::TakeBreak() {
  const std::uint64_t now = realclock::NowMs();
  if (now - break_polled_ms_ >= kBreakPollMs) {
    break_polled_ms_ = now;
    Pump(0);
  }
  const bool was = break_;
  break_ = false;
  return was;
}

}  // namespace

bool Start() {
  if (!the_terminal.Start()) return false;
  static alsaspeaker::AlsaSpeaker speaker;
  static realclock::RealClock clock(Wait);
  the_speaker = &speaker;
  the_clock = &clock;
  pc::Install({&the_terminal, &the_terminal, the_speaker, the_clock});
  return true;
}

}  // namespace terminal
