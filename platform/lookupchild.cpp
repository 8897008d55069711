/*
 * Runs an outside program on a call and leaves its standard output in a capture file. RunLookup
 * copies the call, splits it into arguments, opens the capture file, spawns the child on that
 * descriptor and blocks until it ends. A false return means that no child was started.
 */
#include "platform/lookupchild.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/names.h"
#include "platform/pc.h"

extern char** environ;

namespace dos {
namespace {

constexpr std::size_t kMaxCall = 255;

// Creates the capture file empty. Removing and making it anew is much
// cheaper than truncating a used file; one that cannot be removed is
// emptied where it is.
int OpenCapture(const char* path) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  if (unlink(path) != 0 && errno != ENOENT) return open(path, flags | O_TRUNC);
  return open(path, flags | O_CREAT | O_TRUNC, 0666);
}

// Splits words[] in place at blanks; fills argv after argv[0] and ends it
// with "null" and a null pointer.
void SplitWords(char* words, char** argv, std::size_t& argc) {
  for (char* p = words; *p;) {
    while (*p == ' ') *p++ = '\0';
    if (*p == '\0') break;
    argv[argc++] = p;
    while (*p && *p != ' ') ++p;
  }
  static char null_word[] = "null";
  argv[argc++] = null_word;
  argv[argc] = nullptr;
}

bool Spawn(const char* program, char** argv, int capture_fd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, capture_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask pass through an exec. SIGPIPE, which OpenPrinter ignores,
  // would stay ignored in the child without this reset.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int rc = posix_spawn(&pid, program, &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

}  // namespace

bool RunLookup(const char* program, const char* call, std::size_t call_len,
               const char* capture_file) {
  pc::GetDisplay().Present();
  char words[kMaxCall + 1];
  std::size_t n = call_len < kMaxCall ? call_len : kMaxCall;
  for (std::size_t i = 0; i < n; ++i) words[i] = call[i];
  words[n] = '\0';
  // Sized for the worst case: 255 characters of one-letter words with single blanks give 128
  // words, and with the program, "null" and the null pointer that makes 131 = 255 / 2 + 4.
  char* argv[kMaxCall / 2 + 4];
  std::size_t argc = 0;
  argv[argc++] = const_cast<char*>(program);
  SplitWords(words, argv, argc);

  char path[names::kPathMax];
  if (!names::Resolve(capture_file, path, sizeof path)) return false;
  int fd = OpenCapture(path);
  if (fd < 0) return false;
  pid_t pid;
  bool started = Spawn(program, argv, fd, pid);
  close(fd);
  if (!started) {
    unlink(path);
    return false;
  }
  int status;
  // A signal can interrupt the wait, so it is taken up again; otherwise the caller could read the
  // capture file while the child still writes it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The child's exit status is not passed on: true says only that it was started.
  return true;
}

}  // namespace dos
