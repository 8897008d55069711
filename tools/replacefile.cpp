#include "tools/replacefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/writeall.h"

namespace replacefile {

namespace {

// Files in flight at once: a tool's output and its companion (a marked log, a
// preview).
constexpr int kSlots = 2;
// What the signal handler removes: the temporary names of the files open now.
char temps[kSlots][PATH_MAX];
volatile sig_atomic_t live[kSlots];

void RemoveAndDie(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (live[i]) unlink(temps[i]);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// The temporary name is the target's behind a dot and before ".XXXXXX",
// shortened so that the whole stays a name a folder holds.
constexpr int kTempNameMax = NAME_MAX;
constexpr int kTempDecoration = 8;

bool Fail(File& file, int error, Failed failed) {
  if (file.error == 0) {
    file.error = error;
    file.failed = failed;
  }
  return false;
}

void Release(File& file) {
  if (file.slot >= 0) live[file.slot] = 0;
  file.slot = -1;
}

// Closes and removes the temporary file after a failure.
bool Abandon(File& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (file.slot >= 0) unlink(file.temp);
  Release(file);
  return false;
}

mode_t LessUmask(mode_t mode) {
  const mode_t mask = umask(0);
  umask(mask);
  return mode & ~mask;
}

// Makes the temporary file and enters its name for the signal handler.
bool MakeTemporary(File& file) {
  int slot = 0;
  while (slot < kSlots && live[slot]) ++slot;
  if (slot == kSlots) return Fail(file, EMFILE, Failed::kFolder);
  // Blocked while the name is entered, so that no signal finds it half copied.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  file.fd = mkostemp(file.temp, O_CLOEXEC);
  const int error = errno;
  if (file.fd >= 0) {
    std::memcpy(temps[slot], file.temp, sizeof file.temp);
    live[slot] = 1;
    file.slot = slot;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return file.fd >= 0 || Fail(file, error, Failed::kFolder);
}

// False, with the reason, for a target that is there and is no regular file.
bool Replaceable(File& file, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return Fail(file, EISDIR, Failed::kTarget);
  if (!S_ISREG(st.st_mode)) return Fail(file, EEXIST, Failed::kNotRegular);
  return true;
}

}  // namespace

void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

bool Begin(File& file, const char* path, mode_t mode) {
  file = File{};
  if (std::strlen(path) >= sizeof file.path) return Fail(file, ENAMETOOLONG, Failed::kFolder);
  std::strcpy(file.path, path);
  struct stat st;
  const bool exists = stat(path, &st) == 0;
  if (exists && !Replaceable(file, st)) return false;
  const char* slash = std::strrchr(path, '/');
  const int folder_length = slash ? static_cast<int>(slash - path + 1) : 0;
  const int n = std::snprintf(file.temp, sizeof file.temp, "%.*s.%.*s.XXXXXX", folder_length, path,
                              kTempNameMax - kTempDecoration, slash ? slash + 1 : path);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof file.temp) return Fail(file, ENAMETOOLONG, Failed::kFolder);
  if (!MakeTemporary(file)) return false;
  if (fchmod(file.fd, exists ? st.st_mode & 07777 : LessUmask(mode)) != 0) {
    Fail(file, errno, Failed::kTemporary);
    return Abandon(file);
  }
  return true;
}

void Write(File& file, const void* data, std::size_t size) {
  if (file.error != 0 || file.fd < 0) return;
  if (writeall::WriteAll(file.fd, data, size) != size) Fail(file, errno ? errno : EIO, Failed::kTemporary);
}

bool Close(File& file) {
  if (file.fd >= 0) {
    if (file.error == 0 && fsync(file.fd) != 0) Fail(file, errno, Failed::kTemporary);
    if (close(file.fd) != 0) Fail(file, errno, Failed::kTemporary);
    file.fd = -1;
  }
  if (file.slot < 0) return Fail(file, EBADF, Failed::kTemporary);
  return file.error == 0 || Abandon(file);
}

bool Commit(File& file) {
  if (!Close(file)) return false;
  struct stat st;
  if (stat(file.path, &st) == 0 && !Replaceable(file, st)) return Abandon(file);
  if (rename(file.temp, file.path) != 0) {
    Fail(file, errno, Failed::kTarget);
    return Abandon(file);
  }
  Release(file);
  return true;
}

void Discard(File& file) { Abandon(file); }

const char* Why(const File& file) {
  return file.failed == Failed::kNotRegular ? "not a regular file" : std::strerror(file.error);
}

}  // namespace replacefile
