#include "dos/lookupchild.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "dos/names.h"
#include "pc/pc.h"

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

// The child's files: input and error /dev/null, output the capture file,
// nothing else. Made once for each capture descriptor number, as every
// action added asks the system for the descriptor limit. /dev/null is
// opened in the child, so that this program holds no file of its own for it.
const posix_spawn_file_actions_t* Files(int capture_fd) {
  static posix_spawn_file_actions_t actions;
  static int made_for = -1;
  if (made_for == capture_fd) return &actions;
  if (made_for >= 0) posix_spawn_file_actions_destroy(&actions);
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, capture_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  made_for = capture_fd;
  return &actions;
}

// Default handling of every signal, none blocked.
const posix_spawnattr_t* CleanSignals() {
  static posix_spawnattr_t attr;
  static bool made = false;
  if (made) return &attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  made = true;
  return &attr;
}

bool Spawn(const char* program, char** argv, int capture_fd, pid_t& pid) {
  return posix_spawn(&pid, program, Files(capture_fd), CleanSignals(), argv, environ) == 0;
}

}  // namespace

bool RunLookup(const char* program, const char* call, std::size_t call_len,
               const char* capture_file) {
  pc::GetDisplay().Present();
  char words[kMaxCall + 1];
  std::size_t n = call_len < kMaxCall ? call_len : kMaxCall;
  for (std::size_t i = 0; i < n; ++i) words[i] = call[i];
  words[n] = '\0';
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
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace dos
