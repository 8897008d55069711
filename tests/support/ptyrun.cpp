/*
 * Starts a fixture on a pseudo-terminal and follows it over two channels: its terminal output goes
 * into a libvterm screen, and its reports arrive through a pipe on descriptor 3. Pump drains both,
 * and the awaiting methods call it until the report they want stands at the front of the queue, a
 * condition holds or time runs out. Reports are taken strictly in order, so one that nobody asks
 * for blocks those behind it. Matches then compares the emulated screen, cell by cell, with the
 * page the fixture reported.
 */
#include "tests/support/ptyrun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cp437.h"

namespace ptyrun {
namespace {

std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The way back from PC to ANSI order swaps bits 0 and 2 and keeps bits 1 and 3: PC 4 becomes 1,
// and PC 14 becomes 8 | 2 | 1 = 11.
int Ansi(int pc) { return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

}  // namespace

namespace {

// The session leader of a job-control run: puts the fixture in a foreground
// process group of its own, reports its pid ('P' + pid) and every stop ('Z'),
// and ends as the fixture ended.
[[noreturn]] void LeadJob(const char* fixture, const char* mode) {
  const pid_t job = fork();
  if (job == 0) {  // takes the terminal before it starts, as a shell's job does
    // Parent and child both make this call, so the group exists whichever of them runs first.
    setpgid(0, 0);
    // tcsetpgrp from a background group raises SIGTTOU, which would stop the job here. The default
    // comes back before exec because an ignored signal stays ignored in the new program.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    execl(fixture, fixture, mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(job, job);
  char msg[1 + sizeof job] = {'P'};
  // The pid travels as raw bytes, and the constructor copies them back into a pid_t of the same
  // size.
  std::memcpy(msg + 1, &job, sizeof job);
  [[maybe_unused]] ssize_t w = write(3, msg, sizeof msg);
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as for an end, so each stop yields one 'Z'
    // and the loop goes on waiting.
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    if (WIFSTOPPED(status)) {
      w = write(3, "Z", 1);
      continue;
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // Dying by the same signal gives AwaitExit the wait status the fixture itself would have left.
    // The exit below is reached only if the signal did not end the leader.
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    _exit(125);
  }
}

}  // namespace

PtyRun::PtyRun(const std::string& fixture, const std::string& mode, const Options& options) {
  char conf[] = "/tmp/ptyrun-alsa.XXXXXX";
  int cfd = mkstemp(conf);
  const char null_sink[] = "pcm.!default { type null }\n";
  // The size less one leaves out the string's closing zero byte.
  [[maybe_unused]] ssize_t w = write(cfd, null_sink, sizeof null_sink - 1);
  close(cfd);
  alsa_conf_ = conf;

  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  // The parent keeps the slave open too: ModesNow reads the modes through it, even after the
  // fixture has ended.
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
  // Taken before the fork, so these are the modes as they were before the fixture could change
  // them.
  tcgetattr(slave_, &before_);
  int pipefd[2];
  // The pipe's own descriptors close on exec, while the copy that dup2 puts at 3 stays open for
  // the fixture.
  if (pipe2(pipefd, O_CLOEXEC) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    // A process must lead a session before it can take the slave as its controlling terminal, so
    // setsid comes first.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    dup2(pipefd[1], 3);
    setenv("TERM", options.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    if (!options.lc_all.empty()) setenv("LC_ALL", options.lc_all.c_str(), 1);
    if (!options.terminfo.empty()) setenv("TERMINFO", options.terminfo.c_str(), 1);
    setenv("ALSA_CONFIG_PATH", alsa_conf_.c_str(), 1);
    if (options.job_control) LeadJob(fixture.c_str(), mode.c_str());
    execl(fixture.c_str(), fixture.c_str(), mode.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  report_ = pipefd[0];
  fcntl(master_, F_SETFL, O_NONBLOCK);
  fcntl(report_, F_SETFL, O_NONBLOCK);
  vt_ = vterm_new(options.rows, options.cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointers to callbacks_ and to this object, so both must stay in place as
  // long as vt_ lives.
  callbacks_.settermprop = OnProp;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  if (!options.job_control) return;
  // Under job control the first report is 'P' and the job's pid. It is removed here so that the
  // fixture's own reports start at the front of the queue.
  const std::uint64_t end = NowMs() + 5000;
  while (reports_.size() < 1 + sizeof job_ && NowMs() < end) Pump(10);
  if (reports_.size() < 1 + sizeof job_ || reports_[0] != 'P') std::abort();
  std::memcpy(&job_, reports_.data() + 1, sizeof job_);
  reports_.erase(0, 1 + sizeof job_);
}

PtyRun::~PtyRun() {
  if (!exited_) {
    // The job is killed before its leader, since killing the leader with SIGKILL gives it no
    // chance to end the job.
    if (job_ > 0) kill(job_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  close(slave_);
  close(report_);
  vterm_free(vt_);
  unlink(alsa_conf_.c_str());
}

int PtyRun::OnProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<PtyRun*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean;
  return 1;
}

// The terminal is drained before the reports, so a report can be read while output written just
// ahead of it still waits. That is why AwaitScreen and AwaitTag pump once more after finding
// theirs.
void PtyRun::Pump(int timeout_ms) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
  poll(fds, 2, timeout_ms);
  char buf[65536];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    bytes_out_ += static_cast<std::size_t>(n);
    vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
  }
  for (;;) {
    const ssize_t n = read(report_, buf, sizeof buf);
    if (n <= 0) break;
    reports_.append(buf, static_cast<std::size_t>(n));
  }
  vterm_screen_flush_damage(screen_);
}

bool PtyRun::AwaitScreen(Memory* memory, int timeout_ms) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    // A screen report is 'S', 80 * 25 * 2 = 4000 bytes of cells, then the cursor's column and row:
    // 4003 bytes. A partly arrived one is left until the rest is there.
    if (reports_.size() >= 4003 && reports_[0] == 'S') {
      std::memcpy(memory->cells, reports_.data() + 1, 4000);
      memory->cursor_col = static_cast<std::uint8_t>(reports_[4001]);
      memory->cursor_row = static_cast<std::uint8_t>(reports_[4002]);
      reports_.erase(0, 4003);
      Pump(0);  // whatever the fixture wrote before it reported
      return true;
    }
    if (NowMs() >= end) return false;
    Pump(10);
  }
}

int PtyRun::AwaitKey(int timeout_ms) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    if (!reports_.empty() && reports_[0] == 'B') {
      reports_.erase(0, 1);
      return -2;
    }
    if (reports_.size() >= 2 && reports_[0] == 'K') {
      // Read as unsigned, a code such as E0h gives 224 rather than a negative number that could
      // pass for a timeout or a Ctrl-Break.
      const int code = static_cast<std::uint8_t>(reports_[1]);
      reports_.erase(0, 2);
      return code;
    }
    if (NowMs() >= end) return -1;
    Pump(10);
  }
}

bool PtyRun::AwaitTag(char tag, int timeout_ms) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    if (!reports_.empty() && reports_[0] == tag) {
      reports_.erase(0, 1);
      Pump(0);
      return true;
    }
    if (NowMs() >= end) return false;
    Pump(1);
  }
}

bool PtyRun::AwaitScreenState(const std::function<bool()>& done, int timeout_ms) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    Pump(0);
    if (done()) return true;
    if (NowMs() >= end) return false;
    Pump(10);
  }
}

int PtyRun::AwaitExit(int timeout_ms) {
  const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    Pump(0);
    // The child can be reaped once. exited_ then keeps the destructor from signalling a pid that
    // may have been given out again.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      Pump(0);
      return status_;
    }
    if (NowMs() >= end) return -1;
    Pump(10);
  }
}

void PtyRun::Type(const std::string& bytes) {
  [[maybe_unused]] ssize_t w = write(master_, bytes.data(), bytes.size());
}

void PtyRun::Resize(int rows, int cols) {
  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The emulator takes the new size before the fixture hears of it, so what the fixture redraws
  // lands on a grid of that size.
  vterm_set_size(vt_, rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel tells the fixture by SIGWINCH
}

// Under job control the signal goes to the fixture itself, and the leader then sees the stop or
// the end.
void PtyRun::Kill(int sig) { kill(job_ > 0 ? job_ : pid_, sig); }

void PtyRun::Continue() { kill(job_, SIGCONT); }

termios PtyRun::ModesNow() const {
  termios t = {};
  tcgetattr(slave_, &t);
  return t;
}

std::string PtyRun::Text(int row) const {
  char buf[1024];
  int rows, cols;
  vterm_get_size(vt_, &rows, &cols);
  VTermRect rect = {row, row + 1, 0, cols};
  const std::size_t n = vterm_screen_get_text(screen_, buf, sizeof buf, rect);
  return std::string(buf, n);
}

bool Matches(PtyRun& run, const Memory& memory, bool bright, std::string* why) {
  char msg[200];
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      // Each cell takes two bytes, code then attribute: row 1, column 2, counted from 0, lies at
      // (80 + 2) * 2 = 164.
      const std::uint8_t code = memory.cells[(r * 80 + c) * 2];
      const std::uint8_t attr = memory.cells[(r * 80 + c) * 2 + 1];
      VTermScreenCell cell;
      vterm_screen_get_cell(run.Screen(), VTermPos{r, c}, &cell);
      const char32_t want = cp437::Glyph(code);
      const char32_t got = cell.chars[0] ? cell.chars[0] : U' ';
      const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
      // Grey on black is expected as the terminal's default colours. Without bright colours bit 3
      // is left out of the test as well, because 0Fh is then the default foreground in bold.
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
      std::snprintf(msg, sizeof msg,
                    "cell row %d col %d (code %02X attr %02X): glyph U+%04X want U+%04X, fg %s, bg %s, bold %s, blink %s",
                    r, c, code, attr, static_cast<unsigned>(got), static_cast<unsigned>(want), fg_ok ? "ok" : "wrong",
                    bg_ok ? "ok" : "wrong", bold_ok ? "ok" : "wrong", blink_ok ? "ok" : "wrong");
      *why = msg;
      return false;
    }
  }
  VTermPos pos;
  vterm_state_get_cursorpos(run.State(), &pos);
  // The reported cursor and libvterm's both count from 0, so they compare directly. A hidden
  // cursor counts as a difference even in the right place.
  if (pos.row != memory.cursor_row || pos.col != memory.cursor_col || !run.CursorVisible()) {
    std::snprintf(msg, sizeof msg, "cursor at row %d col %d%s, want row %d col %d", pos.row, pos.col,
                  run.CursorVisible() ? "" : " (hidden)", memory.cursor_row, memory.cursor_col);
    *why = msg;
    return false;
  }
  return true;
}

}  // namespace ptyrun
