/*
 * Runs child processes for tests and captures what they, or the test process itself, write to a
 * descriptor. RunChild serves three pipes from one poll loop until both outputs close or the
 * deadline passes, then reaps the child. StartChild returns at once and leaves the waiting to its
 * caller. Both build their argument arrays before fork, so that the child only rearranges
 * descriptors and then calls exec or _exit.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/realclock.h"

namespace testsupport {

namespace {

// The pointers borrow the strings' own storage, so `words` must outlive the result and stay
// unchanged until exec. The closing null is the end mark exec needs.
std::vector<char*> Pointers(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// In a child just forked from `parent`: it gets SIGTERM when the test process
// dies, so that a crashed test leaves nothing running. False when the parent
// died already.
bool EndWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The signal is sent only for a death after prctl, so a parent that died before it is noticed
  // here by the changed parent id.
  return getppid() == parent;
}

// The test machinery itself failed (no pipe, no process, no child to wait
// for): no result can be trusted, so the test process ends with the reason
// instead of reporting a run that never happened.
[[noreturn]] void SupportFailed(const char* what, const std::string& subject) {
  std::fprintf(stderr, "test support: %s failed for %s: %s\n", what, subject.c_str(), std::strerror(errno));
  std::abort();
}

// Writes to a child that has ended must fail with EPIPE, not end the test.
void IgnoreBrokenPipes() {
  static const bool ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd, const std::string& input,
                     int timeout_ms) {
  ChildResult result;
  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from holding spare pipe ends, above all the write end of its own
  // input, which would hide the end of input from it. The copies dup2 makes on 0, 1 and 2 do not
  // carry the flag.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) SupportFailed("pipe", argv[0]);
  IgnoreBrokenPipes();
  std::vector<char*> args = Pointers(argv);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) SupportFailed("fork", argv[0]);
  if (pid == 0) {
    if (!EndWithParent(parent)) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While this process held the child's ends open, the reads below would never see the end of the
  // output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::size_t sent = 0;
  int to_child = in[1];
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  const std::uint64_t deadline = realclock::NowMs() + static_cast<std::uint64_t>(timeout_ms);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // poll skips a negative descriptor, so a closed stream drops out while its index stays the
    // same. Building the array anew also clears revents, which matters after an interrupted poll.
    pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}, {to_child, POLLOUT, 0}};
    // The subtraction is unsigned; past the deadline it wraps, and the cast turns it negative.
    const auto left = static_cast<long long>(deadline - realclock::NowMs());
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 3, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(to_child, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 || sent == input.size()) {
        close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) SupportFailed("waitpid", argv[0]);
  }
  // A child killed at the timeout by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!EndWithParent(parent)) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (in < 0 || out < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

std::string CaptureOutput(int fd, const std::function<void()>& body) {
  // Text buffered earlier must reach the old descriptor first, or it would count as output of
  // `body`.
  std::fflush(nullptr);
  const std::string subject = "the capture of descriptor " + std::to_string(fd);
  const int file = memfd_create("captured", MFD_CLOEXEC);
  if (file < 0) SupportFailed("memfd_create", subject);
  const int saved = dup(fd);
  if (saved < 0) SupportFailed("dup", subject);
  if (dup2(file, fd) < 0) SupportFailed("dup2", subject);
  body();
  std::fflush(nullptr);
  if (dup2(saved, fd) < 0) SupportFailed("dup2", subject);
  close(saved);
  std::string bytes;
  char buffer[4096];
  // pread takes its own offset, so the file position that the writes through `fd` left at the end
  // does not matter.
  for (ssize_t n; (n = pread(file, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(file);
  return bytes;
}

bool WritesIn(pid_t pid, const std::string& folder) {
  std::error_code ec;
  // The links under /proc show resolved paths, so the folder is resolved too. The final slash
  // keeps /tmp/ab from matching /tmp/a.
  const std::string within = std::filesystem::canonical(folder, ec).string() + "/";
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (ec || target.compare(0, within.size(), within) != 0) continue;
    std::FILE* info = std::fopen((proc + "/fdinfo/" + fd.path().filename().string()).c_str(), "r");
    if (!info) continue;
    unsigned flags = 0;
    char line[128];
    while (std::fgets(line, sizeof line, info)) {
      if (std::sscanf(line, "flags: %o", &flags) == 1) break;
    }
    std::fclose(info);
    // The access mode is a field of its own within the flags: write-only and read-write both
    // differ from O_RDONLY.
    if ((flags & O_ACCMODE) != O_RDONLY) return true;
  }
  return false;
}

}  // namespace testsupport
