/*
 * Gives the lookup tests what they need outside their own process: child programs, temporary
 * folders, whole-file reads and writes, and one large sample disc. RunChild forks, then a single
 * poll loop feeds the input and drains both outputs until they close or the deadline passes, and
 * last the child is reaped. GeneratedDisc builds on RunChild, starting the generator when the disc
 * on hand is not current.
 */
#include "tests/qlook/support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::string& input, int timeout_ms) {
  int in[2], out[2], err[2];
  // The child's dup2 copies lack the close-on-exec flag and survive execv, while the originals
  // close. Otherwise the child would hold the write end of its own input and never see its end.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // chdir comes first, so a relative argv[0] is resolved against cwd; execv does not search
    // PATH.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads of out and err could never reach end of
  // file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A write to a child that has closed its input now fails with an error, which closes to_child
  // below, instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  ChildResult result;
  std::size_t sent = 0;
  int to_child = in[1];
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  long deadline = NowMs() + timeout_ms;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // poll skips an entry whose descriptor is -1, so finished streams stay in their slots.
    pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                     {err_open ? err[0] : -1, POLLIN, 0},
                     {to_child, POLLOUT, 0}};
    long left = deadline - NowMs();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 3, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(to_child, input.data() + sent, input.size() - sent);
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
  waitpid(pid, &status, 0);
  // A child killed at the deadline gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/qlook_test.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
  // mkdtemp creates the folder with mode 0700.
  chmod(tmpl, 0755);
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string DiscFile(const std::string& disc) { return disc + "/cdb0/quorbit.129"; }

const std::string& GeneratedDisc() {
  static const std::string disc = [] {
    std::string folder = QLOOK_TEST_DISC;
    struct stat disc_st, tool_st;
    // Current means exactly 66,435,000 bytes and no older than the generator, so a rebuilt
    // generator makes the disc anew.
    bool current = stat(DiscFile(folder).c_str(), &disc_st) == 0 &&
                   disc_st.st_size == 515000L * 129 && stat(MKCALLDB_PATH, &tool_st) == 0 &&
                   disc_st.st_mtime >= tool_st.st_mtime;
    if (!current) {
      // mkcalldb renames a finished file into place, so tests that make
      // the disc at the same time do not see each other's half files.
      ChildResult made = RunChild({MKCALLDB_PATH, folder, "--count", "515000"}, "/", "", 120000);
      if (made.status != 0) throw std::runtime_error("mkcalldb failed: " + made.err);
    }
    return folder;
  }();
  return disc;
}
