/*
 * Runs a program on the slave side of a pseudo-terminal and feeds what it prints to a libvterm
 * emulator, whose cells and cursor the reading methods turn into 1-based positions and PC colours.
 * Start has to succeed before keys are sent or output is awaited. The waiting methods share one
 * loop that tests a condition, reads output for a short while and looks whether the child has
 * ended. An exit code of -1 stands for a child not yet reaped.
 */
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "dos/writeall.h"
#include "host/utf8.h"

namespace {

constexpr int kCols = 80;
constexpr int kRows = 25;

// ANSI colour order to the PC's: red and blue, yellow and cyan swap places.
int PcColour(int ansi) {
  // Bit 3, the bright bit, passes through: ANSI 9 gives kMap[1] = 4, and 4 | 8 = 12.
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[ansi & 7] | (ansi & 8);
}

void WriteBack(const char* s, size_t len, void* user) { dos::WriteAll(*static_cast<int*>(user), s, len); }

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PtyTerminal::PtyTerminal() {
  vt_ = vterm_new(kRows, kCols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  // Once Reap has collected the child, its pid may belong to another process, so it is signalled
  // here only while exit_code_ is still negative.
  if (pid_ > 0 && exit_code_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

bool PtyTerminal::Start(const std::vector<std::string>& argv, const std::string& cwd,
                        const std::vector<std::string>& env, bool unprivileged) {
  struct winsize ws = {};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    // putenv keeps the pointer it is given, so each entry needs a copy that lasts until exec.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<std::string> args;
    if (unprivileged && geteuid() == 0) {  // anyone else is unprivileged already
      args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execvp(cargs[0], cargs.data());
    _exit(127);
  }
  pid_ = pid;
  // Without O_NONBLOCK the read loop in Pump would hang as soon as the output at hand was used up.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The emulator's answers to queries, such as one for the cursor position, go back to the program
  // as if typed. The callback holds the address of master_, so the object must stay in place.
  vterm_output_set_callback(vt_, WriteBack, &master_);
  return true;
}

void PtyTerminal::Send(const std::string& bytes) { WriteBack(bytes.data(), bytes.size(), &master_); }

void PtyTerminal::Pump(int wait_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return;
  char buf[8192];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<size_t>(n));
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
  }
  vterm_screen_flush_damage(screen_);
}

void PtyTerminal::Reap() {
  if (exit_code_ >= 0 || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  // A child killed by SIGKILL gives 128 + 9 = 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PtyTerminal::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  long long end = NowMs() + timeout_ms;
  for (;;) {
    // Testing before looking at the clock gives the last output read a chance, and a timeout of 0
    // still gets one test.
    if (done()) return true;
    if (NowMs() >= end) return false;
    Pump(20);
    Reap();
  }
}

bool PtyTerminal::WaitForText(const std::string& text, int timeout_ms) {
  // Screen ends each row with a line feed, so text that wraps onto the next row is not found.
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, timeout_ms);
}

int PtyTerminal::WaitExit(int timeout_ms) {
  WaitUntil([&] { return exit_code_ >= 0; }, timeout_ms);
  if (exit_code_ >= 0) Pump(50);  // what was written just before the end
  return exit_code_;
}

PtyTerminal::Cell PtyTerminal::At(int col, int row) const {
  VTermScreenCell c;
  VTermPos pos = {row - 1, col - 1};
  Cell out;
  if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
  out.ch = c.chars[0] ? utf8::Encode(c.chars[0]) : " ";
  out.blink = c.attrs.blink;
  bool reverse = c.attrs.reverse;
  VTermColor fg = c.fg, bg = c.bg;
  int f = VTERM_COLOR_IS_DEFAULT_FG(&fg) ? 7 : VTERM_COLOR_IS_INDEXED(&fg) ? PcColour(fg.indexed.idx) : 7;
  int b = VTERM_COLOR_IS_DEFAULT_BG(&bg) ? 0 : VTERM_COLOR_IS_INDEXED(&bg) ? PcColour(bg.indexed.idx) : 0;
  // The swap comes before bold, so bold brightens the colour that ends up in front: default
  // colours in reverse and bold give 8 on 7.
  if (reverse) std::swap(f, b);
  if (c.attrs.bold && f < 8) f += 8;
  out.fg = f;
  out.bg = b;
  return out;
}

std::string PtyTerminal::Text(int col, int row, int count) const {
  std::string s;
  for (int c = col; c < col + count && c <= kCols; ++c) s += At(c, row).ch;
  return s;
}

std::string PtyTerminal::Row(int row) const { return Text(1, row, kCols); }

std::string PtyTerminal::Screen() const {
  std::string s;
  for (int r = 1; r <= kRows; ++r) s += Row(r) + "\n";
  return s;
}

int PtyTerminal::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtyTerminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}
