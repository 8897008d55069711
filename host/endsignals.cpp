/*
 * Turns signals into state the program can look at: the handler writes the signal's number into a
 * non-blocking pipe, and Take, reached through Pending, sorts the bytes into the first ending
 * signal or a note that a child ended. Wait polls the pipe's read end beside the caller's
 * descriptor, so a signal landing just before poll still wakes it. Catch has to run first, since
 * it creates the pipe.
 */
#include "host/endsignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/realclock.h"

namespace endsignals {
namespace {

constexpr int kEnding[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t noted = 0;  // set before a byte goes into the pipe
int pending = 0;
bool child_ended = false;

void OnSignal(int sig) {
  const int saved = errno;
  noted = 1;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = write(signal_pipe[1], &b, 1);
  errno = saved;
}

void Catch(int sig, bool unless_ignored) {
  struct sigaction old;
  if (unless_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | (sig == SIGCHLD ? SA_NOCLDSTOP : 0);  // the program's own calls go on
  sigaction(sig, &sa, nullptr);
}

// Takes in the signals noted since the last look.
void Take() {
  if (!noted) return;
  // Cleared before the reads: a signal landing during them sets it again, so its byte is found at
  // the next look.
  noted = 0;
  unsigned char sigs[64];
  ssize_t n;
  while ((n = read(signal_pipe[0], sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (sigs[i] == SIGCHLD) {
        child_ended = true;
      } else if (pending == 0) {
        pending = sigs[i];
      }
    }
  }
}

}  // namespace

void Catch() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no pipe: the defaults stay
  for (int sig : kEnding) Catch(sig, true);
  Catch(SIGCHLD, false);
}

int Pending() {
  Take();
  return pending;
}

pc::Keyboard::Wake Wait(int fd, int ms) {
  using Wake = pc::Keyboard::Wake;
  const std::uint64_t deadline = realclock::NowMs() + static_cast<std::uint64_t>(ms < 0 ? 0 : ms);
  child_ended = false;
  for (;;) {
    if (Pending() != 0) return Wake::kSignal;
    if (fd < 0 && child_ended) return Wake::kReady;
    const std::uint64_t now = realclock::NowMs();
    if (ms >= 0 && now >= deadline) return Wake::kTimeout;
    pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    // A handler makes poll fail with EINTR despite SA_RESTART; the loop then waits for the rest,
    // 300 ms of 500 after 200.
    const int n = poll(fds, fd >= 0 ? 2 : 1, ms < 0 ? -1 : static_cast<int>(deadline - now));
    if (n > 0 && fd >= 0 && fds[1].revents != 0) return Pending() != 0 ? Wake::kSignal : Wake::kReady;
  }
}

void Raise(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // Were the signal still blocked, raise would leave it pending and _exit would end the program
  // instead.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace endsignals
