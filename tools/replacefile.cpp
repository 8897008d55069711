#include "tools/replacefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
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
// What the signal handler removes: the temporary names of the files open now
// that have a name. A slot is taken by every file begun, named or not.
char temps[kSlots][PATH_MAX];
volatile sig_atomic_t live[kSlots];
bool taken[kSlots];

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
  if (file.slot >= 0) {
    live[file.slot] = 0;
    taken[file.slot] = false;
  }
  file.slot = -1;
}

// Closes and removes the temporary file after a failure; one without a name
// goes with its closing.
bool Abandon(File& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (file.slot >= 0 && live[file.slot]) unlink(file.temp);
  Release(file);
  return false;
}

mode_t LessUmask(mode_t mode) {
  const mode_t mask = umask(0);
  umask(mask);
  return mode & ~mask;
}

// Six random letters and digits in place of the X's that end `temp`.
void RandomName(char* temp) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 20);
    for (unsigned char& r : random) r = static_cast<unsigned char>(mix >>= 5);
  }
  char* x = temp + std::strlen(temp) - sizeof random;
  for (unsigned char r : random) *x++ = kChars[r % (sizeof kChars - 1)];
}

// The file systems that make no file without a name say so with one of these.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Makes the temporary file without a name in the target's folder.
bool MakeUnnamed(File& file, int folder_length) {
  char folder[PATH_MAX] = ".";
  if (folder_length > 0) std::snprintf(folder, sizeof folder, "%.*s", folder_length, file.path);
  file.fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (file.fd < 0) return false;
  file.unnamed = true;
  RandomName(file.temp);
  return true;
}

// Makes the temporary file under its name and enters that for the signal
// handler.
bool MakeNamed(File& file) {
  // Blocked while the name is entered, so that no signal finds it half copied.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  file.fd = mkostemp(file.temp, O_CLOEXEC);
  const int error = errno;
  if (file.fd >= 0) {
    std::memcpy(temps[file.slot], file.temp, sizeof file.temp);
    live[file.slot] = 1;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return file.fd >= 0;
}

// Takes a slot and makes the temporary file: without a name where the file
// system can, else under its name.
bool MakeTemporary(File& file, int folder_length) {
  int slot = 0;
  while (slot < kSlots && taken[slot]) ++slot;
  if (slot == kSlots) return Fail(file, EMFILE, Failed::kFolder);
  taken[slot] = true;
  file.slot = slot;
  if (MakeUnnamed(file, folder_length) || (NoUnnamedFiles(errno) && MakeNamed(file))) return true;
  Fail(file, errno, Failed::kFolder);
  Release(file);
  return false;
}

// Links the whole file without a name under its temporary name and renames
// that over the target at once, every signal held off in between.
bool LinkAndRename(File& file) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file.fd);
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  int linked = -1;
  for (int tries = 0; linked != 0 && tries < 100; ++tries) {
    if (tries > 0) RandomName(file.temp);
    linked = linkat(AT_FDCWD, self, AT_FDCWD, file.temp, AT_SYMLINK_FOLLOW);
    // Without /proc; only a program that may read any folder is let do this.
    if (linked != 0 && errno == ENOENT) linked = linkat(file.fd, "", AT_FDCWD, file.temp, AT_EMPTY_PATH);
    if (linked != 0 && errno != EEXIST) break;
  }
  int error = errno;
  const Failed failed = linked == 0 ? Failed::kTarget : Failed::kFolder;
  const bool renamed = linked == 0 && rename(file.temp, file.path) == 0;
  if (linked == 0 && !renamed) {
    error = errno;
    unlink(file.temp);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (!renamed) {
    Fail(file, error, failed);
    return Abandon(file);
  }
  close(file.fd);
  file.fd = -1;
  Release(file);
  return true;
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
  if (!MakeTemporary(file, folder_length)) return false;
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
  if (file.fd >= 0 && !file.flushed) {
    if (file.error == 0 && fsync(file.fd) != 0) Fail(file, errno, Failed::kTemporary);
    file.flushed = true;
    // One without a name is kept open: it is linked from its descriptor.
    if (!file.unnamed && close(file.fd) != 0) Fail(file, errno, Failed::kTemporary);
    if (!file.unnamed) file.fd = -1;
  }
  if (file.slot < 0) return Fail(file, EBADF, Failed::kTemporary);
  return file.error == 0 || Abandon(file);
}

bool Commit(File& file) {
  if (!Close(file)) return false;
  struct stat st;
  if (stat(file.path, &st) == 0 && !Replaceable(file, st)) return Abandon(file);
  if (file.unnamed) return LinkAndRename(file);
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
