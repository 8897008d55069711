/*
 * Runs a program on a pseudo-terminal and mirrors its output in a libvterm screen. Start forks the
 * child onto the slave side and sets up the emulator behind the master side. After that the object
 * learns nothing by itself: Pump feeds output to the screen and gathers reports, and Reap notices
 * the end. WaitUntil repeats both around a condition, and the waits for text, exit and reports
 * build on it. Under job control the forked child is a session leader that starts the program as
 * its own child.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>

#include "host/cp437.h"
#include "host/realclock.h"
#include "host/writeall.h"
#include "tests/support/files.h"
#include "tests/support/searchpath.h"

namespace testsupport {

namespace {

// The terminal's answers (to a cursor position request, say) go back to the program.
void WriteBack(const char* s, size_t len, void* user) { writeall::WriteAll(*static_cast<int*>(user), s, len); }

// `user` is the Pty's flags_: slot 0 points to the cursor's visibility, slot 1 to the alternate
// screen's state.
int OnProp(VTermProp prop, VTermValue* val, void* user) {
  auto* flags = static_cast<bool**>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) *flags[0] = val->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) *flags[1] = val->boolean;
  return 1;
}

// Takes the arguments by value because execv wants writable strings. A failed exec ends with 127,
// as in a shell, and through _exit, so the test's exit handlers and unflushed streams, copied by
// the fork, do not run here.
[[noreturn]] void Exec(std::vector<std::string> args) {
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  execv(cargs[0], cargs.data());
  _exit(127);
}

// The session leader of a job-control run: puts the program in a foreground
// process group of its own, reports its pid ('P' + pid) and every stop
// ('Z'), and ends as the program ended.
[[noreturn]] void LeadJob(const std::vector<std::string>& argv) {
  const pid_t job = fork();
  if (job == 0) {  // takes the terminal before it starts, as a shell's job does
    setpgid(0, 0);
    // In its new group the child is in the background, where tcsetpgrp would stop it with SIGTTOU.
    // The default returns before the exec, since an ignored signal stays ignored across it.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    Exec(argv);
  }
  // Set on both sides of the fork, so the group exists whichever process runs first.
  setpgid(job, job);
  char msg[1 + sizeof job] = {'P'};
  std::memcpy(msg + 1, &job, sizeof job);
  writeall::WriteAll(3, msg, sizeof msg);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    if (WIFSTOPPED(status)) {
      writeall::WriteAll(3, "Z", 1);
      continue;
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // The leader dies of the job's own signal, so Reap sees what it would see of a program started
    // directly; 125 remains for a signal that does not end the leader.
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    _exit(125);
  }
}

}  // namespace

Pty::~Pty() {
  // Once Reap has collected the child, its pid may belong to another process, so only an
  // uncollected one is killed. The job gets a SIGKILL of its own because the leader's end need not
  // end it.
  if (pid_ > 0 && exit_code_ < 0) {
    if (job_ > 0) kill(job_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, report_}) {
    if (fd >= 0) close(fd);
  }
  if (vt_) vterm_free(vt_);
}

bool Pty::Start(const std::vector<std::string>& argv, const PtyOptions& options) {
  const std::string conf = sound_dir_ / "asound.conf";
  WriteFile(conf, options.sound_file.empty()
                      ? "pcm.!default { type null }\n"
                      : "pcm.!default { type file slave.pcm \"sink\" file \"" + options.sound_file +
                            "\" format \"raw\" }\npcm.sink { type null }\n");
  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return false;
  // The program gets the terminal only as descriptors 0 to 2: the copies dup2 makes do not inherit
  // close-on-exec.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &before_);
  const bool reports = options.reports || options.job_control;
  int pipefd[2] = {-1, -1};
  if (reports && pipe2(pipefd, O_CLOEXEC) != 0) return false;
  const std::string setpriv = SystemTool("setpriv");
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // A new session has no controlling terminal yet, which TIOCSCTTY needs to make the slave one.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (reports) dup2(pipefd[1], 3);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    setenv("TERM", options.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    unsetenv("PATH");  // the test's own would lead to whatever is installed
    // Comes after the fixed settings so that an entry wins over them: "TERM=vt100" replaces
    // options.term. putenv keeps the pointer it is given, hence the copy.
    for (const std::string& e : options.env) putenv(strdup(e.c_str()));
    if (options.job_control) LeadJob(argv);
    std::vector<std::string> args;
    if (options.unprivileged && geteuid() == 0) {  // anyone else is unprivileged already
      args = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    args.insert(args.end(), argv.begin(), argv.end());
    Exec(args);
  }
  if (reports) {
    close(pipefd[1]);
    report_ = pipefd[0];
    fcntl(report_, F_SETFL, O_NONBLOCK);
  }
  // Pump reads until nothing is left; on a blocking descriptor its last read would hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(options.rows, options.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, WriteBack, &master_);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c = {};
    c.settermprop = OnProp;
    return c;
  }();
  // The emulator keeps pointers into this object (master_, flags_), so a Pty must stay where it is
  // while vt_ lives.
  flags_[0] = &cursor_visible_;
  flags_[1] = &alt_screen_;
  vterm_screen_set_callbacks(screen, &callbacks, flags_);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  if (!options.job_control) return true;
  // The first report is 'P' and the raw pid, 5 bytes where pid_t has 4. It may come in parts, and
  // whatever follows it stays in reports_ for WaitReport.
  const std::uint64_t end = realclock::NowMs() + 5000;
  while (reports_.size() < 1 + sizeof job_ && realclock::NowMs() < end) Pump(10);
  if (reports_.size() < 1 + sizeof job_ || reports_[0] != 'P') return false;
  std::memcpy(&job_, reports_.data() + 1, sizeof job_);
  reports_.erase(0, 1 + sizeof job_);
  return true;
}

void Pty::Send(const std::string& bytes) { writeall::WriteAll(master_, bytes.data(), bytes.size()); }

void Pty::Resize(int rows, int cols) {
  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The emulator changes first, so what the program redraws on SIGWINCH meets a screen of the new
  // size.
  vterm_set_size(vt_, rows, cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void Pty::Kill(int sig) { kill(job_ > 0 ? job_ : pid_, sig); }

void Pty::Continue() { kill(job_, SIGCONT); }

void Pty::Pump(int wait_ms) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
  poll(fds, report_ >= 0 ? 2 : 1, wait_ms);
  char buf[65536];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    // Ends the loop when the terminal is drained. As this process holds the slave open too, the
    // master does not hang up when the program ends.
    if (n <= 0) break;
    output_.append(buf, static_cast<size_t>(n));
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
  }
  for (ssize_t n; report_ >= 0 && (n = read(report_, buf, sizeof buf)) > 0;) {
    reports_.append(buf, static_cast<size_t>(n));
  }
  vterm_screen_flush_damage(vterm_obtain_screen(vt_));
}

void Pty::Reap() {
  if (exit_code_ >= 0 || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  // A program ended by SIGKILL (9) gives signal_ 9 and exit_code_ 137; one that exits with 3 gives
  // 0 and 3.
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + signal_;
}

bool Pty::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const std::uint64_t end = realclock::NowMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    // Tested before the clock, so a timeout of 0 still checks once and the last output read still
    // counts.
    if (done()) return true;
    if (realclock::NowMs() >= end) return false;
    Pump(10);
    Reap();
  }
}

bool Pty::WaitForText(const std::string& text, int timeout_ms) {
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, timeout_ms);
}

int Pty::WaitExit(int timeout_ms) {
  WaitUntil([&] { return exit_code_ >= 0; }, timeout_ms);
  if (exit_code_ >= 0) Pump(50);  // what was written just before the end
  return exit_code_;
}

bool Pty::WaitReport(char tag, int timeout_ms) {
  // Looks only at the oldest report: another byte ahead of `tag` stays there and the wait times
  // out.
  if (!WaitUntil([&] { return !reports_.empty() && reports_[0] == tag; }, timeout_ms)) return false;
  reports_.erase(0, 1);
  // Pump reads the terminal before the pipe, so output written just ahead of the report may still
  // be waiting.
  Pump(0);
  return true;
}

Pty::Cell Pty::At(int col, int row) const {
  const Shot s = Now();
  // Attribute 0x9E splits into foreground 14, background 1 and blink on.
  const std::uint8_t attr = s.Attr(col, row);
  return Cell{cp437::GlyphUtf8(s.Char(col, row)), attr & 0x0F, (attr >> 4) & 7, (attr & 0x80) != 0};
}

termios Pty::ModesNow() const {
  termios t = {};
  // Asks the slave, which this object keeps open, so the modes can still be read after the program
  // has ended.
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace testsupport
