#include "dos/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pc/pc.h"

extern char** environ;

namespace dos {
namespace {

using Wake = pc::Keyboard::Wake;

// Where no pidfd can be had, SIGCHLD wakes the wait; this bounds each
// round for a keyboard that does not see signals.
constexpr int kChildPollMs = 10;
// How often a wait that answers keys looks for one.
constexpr int kKeyLookMs = 20;

// The child's files. Made once for each set of descriptors, as every
// action added asks the system for the descriptor limit. /dev/null is
// opened in the child, so that this program holds no file of its own for it.
const posix_spawn_file_actions_t* Files(const ChildStart& start) {
  static posix_spawn_file_actions_t actions;
  static int made_for[3] = {-2, -2, -2};
  const int want[3] = {start.in, start.out, start.err};
  if (made_for[0] == want[0] && made_for[1] == want[1] && made_for[2] == want[2]) return &actions;
  if (made_for[0] != -2) posix_spawn_file_actions_destroy(&actions);
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i) {
    if (want[i] < 0) {
      posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, want[i], i);
    }
    made_for[i] = want[i];
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  return &actions;
}

// Default handling of every signal, none blocked, a process group of its
// own: a terminal's signals reach it only through this program.
const posix_spawnattr_t* Attributes() {
  static posix_spawnattr_t attr;
  static bool made = false;
  if (made) return &attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  made = true;
  return &attr;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  static_cast<void>(pid);
  return -1;
#endif
}

bool Reap(pid_t pid, int options, int& status) {
  pid_t r;
  while ((r = waitpid(pid, &status, options)) < 0 && errno == EINTR) {
  }
  return r == pid;
}

// True once the child has ended, without reaping it.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Ends the child's whole group: SIGTERM, a grace for the child to end,
// then SIGKILL for whatever of the group is left, and the child reaped.
// The child itself is killed by its pid too: one that moved to another
// group would otherwise hold the reap forever.
void EndGroup(pid_t pid, int pidfd) {
  kill(-pid, SIGTERM);
  if (pidfd >= 0) {
    pollfd p = {pidfd, POLLIN, 0};
    while (poll(&p, 1, kEndGraceMs) < 0 && errno == EINTR) {
    }
  } else {
    for (int waited = 0; waited < kEndGraceMs && !Ended(pid); waited += kChildPollMs) poll(nullptr, 0, kChildPollMs);
  }
  kill(-pid, SIGKILL);  // not reaped yet, the child still holds its group id
  kill(pid, SIGKILL);
  int status;
  Reap(pid, 0, status);
}

// While on_key waits for the operator, the program ending ends this child.
pid_t asking_pid = -1;
int asking_pidfd = -1;

void EndAskingChild() {
  EndGroup(asking_pid, asking_pidfd);
  if (asking_pidfd >= 0) close(asking_pidfd);
}

// Hands a waiting key to on_key; true when it asks for the child's end.
bool AskAboutKey(pid_t pid, int pidfd, bool (*on_key)()) {
  asking_pid = pid;
  asking_pidfd = pidfd;
  pc::SetEndingAction(EndAskingChild);
  const bool end = on_key();
  pc::SetEndingAction(nullptr);
  return end;
}

enum class Outcome { kEnded, kBreak, kSignal, kStopped };

// Waits for the child to end while keys and signals are served: kEnded
// when it ended by itself (reaped, its status in `status`), else what broke
// the wait off.
Outcome AwaitChild(pid_t pid, int pidfd, int& status, bool (*on_key)()) {
  pc::Keyboard& keys = pc::GetKeyboard();
  int pace_left = static_cast<int>(pc::kPresentPaceMs);  // -1 once presented
  for (;;) {
    if (pidfd < 0 && Reap(pid, WNOHANG, status)) return Outcome::kEnded;
    int ms = pace_left;
    auto at_most = [&ms](int cap) {
      if (ms < 0 || ms > cap) ms = cap;
    };
    if (pidfd < 0) at_most(kChildPollMs);
    if (on_key) at_most(kKeyLookMs);
    const Wake wake = keys.WaitOutside(pidfd, ms);
    if (wake == Wake::kBreak) return Outcome::kBreak;
    if (wake == Wake::kSignal) return Outcome::kSignal;
    if (wake == Wake::kReady && pidfd >= 0) {
      Reap(pid, 0, status);
      return Outcome::kEnded;
    }
    if (wake == Wake::kTimeout && pace_left >= 0) {
      pace_left -= ms;
      if (pace_left <= 0) {
        pc::GetDisplay().Present();  // the pace has passed
        pace_left = -1;
      }
    }
    // A child that has ended is reaped before any key is looked at.
    if (on_key && !Ended(pid) && keys.KeyWaiting() && AskAboutKey(pid, pidfd, on_key)) {
      if (!Ended(pid)) return Outcome::kStopped;
      Reap(pid, 0, status);  // it ended by itself while the operator was asked
      return Outcome::kEnded;
    }
  }
}

}  // namespace

ChildEnd RunChild(const ChildStart& start) {
  pc::GetDisplay().PresentPaced();
  pid_t pid;
  const int error = posix_spawn(&pid, start.program, Files(start), Attributes(), start.argv, environ);
  if (error != 0) return {ChildEnd::How::kNotStarted, error};
  const int pidfd = OpenPidFd(pid);  // close-on-exec by itself
  int status = 0;
  const Outcome outcome = AwaitChild(pid, pidfd, status, start.on_key);
  if (outcome != Outcome::kEnded) EndGroup(pid, pidfd);
  if (pidfd >= 0) close(pidfd);
  if (outcome == Outcome::kSignal) pc::GetKeyboard().EndBySignal();
  if (outcome == Outcome::kStopped) return {ChildEnd::How::kStopped, 0};
  if (outcome != Outcome::kEnded) return {ChildEnd::How::kBroken, 0};
  if (WIFSIGNALED(status)) return {ChildEnd::How::kSignalled, WTERMSIG(status)};
  return {ChildEnd::How::kExited, WEXITSTATUS(status)};
}

}  // namespace dos
