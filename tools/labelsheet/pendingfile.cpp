/*
 * Writes output under a temporary name until it is complete. Begin makes a hidden file beside the
 * target and claims a slot, Write appends and remembers the first error, and Commit renames the
 * file or, on an error, removes it; Discard drops it. The slots in `temps` and `live` are shared
 * with the signal handler, which removes the names still claimed.
 */
#include "tools/labelsheet/pendingfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pending {

namespace {

constexpr int kSlots = 2;
// What the signal handler removes: the temporary names of the files open now.
char temps[kSlots][PATH_MAX];
// Set after the name is copied and cleared after the rename or removal, so a marked slot holds a
// whole name.
volatile sig_atomic_t live[kSlots];

void RemoveAndDie(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (live[i]) unlink(temps[i]);
  }
  // With the default action back, raising the signal again ends the program by that signal, so the
  // parent sees the true cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

bool Failed(const char* path, int error, char* reason, std::size_t reason_size) {
  std::snprintf(reason, reason_size, "cannot write %s: %s", path, std::strerror(error));
  return false;
}

void Release(File& file) {
  if (file.slot >= 0) live[file.slot] = 0;
  file.slot = -1;
}

}  // namespace

void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveAndDie;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool Begin(File& file, const char* path, char* reason, std::size_t reason_size) {
  file.fd = -1;
  file.slot = -1;
  file.error = 0;
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return Failed(path, EISDIR, reason, reason_size);
  const char* slash = std::strrchr(path, '/');
  const int dir_len = slash ? static_cast<int>(slash - path + 1) : 0;
  // 'out/a.pdf' becomes 'out/.a.pdf.XXXXXX', in the same folder because rename cannot cross file
  // systems.
  const int n = std::snprintf(file.temp, sizeof file.temp, "%.*s.%s.XXXXXX", dir_len, path,
                              slash ? slash + 1 : path);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof file.temp ||
      std::strlen(path) >= sizeof file.path) {
    return Failed(path, ENAMETOOLONG, reason, reason_size);
  }
  std::strcpy(file.path, path);
  int slot = 0;
  while (slot < kSlots && live[slot]) ++slot;
  if (slot == kSlots) return Failed(path, EMFILE, reason, reason_size);
  // Blocked while the name is made, so that no signal finds it half copied.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  file.fd = mkstemp(file.temp);
  const int error = errno;
  if (file.fd >= 0) {
    std::memcpy(temps[slot], file.temp, sizeof file.temp);
    live[slot] = 1;
    file.slot = slot;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (file.fd < 0) return Failed(path, error, reason, reason_size);
  // The mask can only be read by setting it. mkstemp gives access to the owner alone; with a mask
  // of 022 the file now gets 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file.fd, 0666 & ~mask);
  return true;
}

void Write(File& file, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0 && file.error == 0) {
    const ssize_t n = write(file.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.error = errno;
      break;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool Commit(File& file, char* reason, std::size_t reason_size) {
  // Synced before the rename, so that the final name is not given to data still unwritten.
  if (file.error == 0 && fsync(file.fd) != 0) file.error = errno;
  if (close(file.fd) != 0 && file.error == 0) file.error = errno;
  file.fd = -1;
  if (file.error == 0 && rename(file.temp, file.path) != 0) file.error = errno;
  if (file.error != 0) {
    unlink(file.temp);
    Release(file);
    return Failed(file.path, file.error, reason, reason_size);
  }
  Release(file);
  return true;
}

void Discard(File& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (file.slot >= 0) unlink(file.temp);
  Release(file);
}

}  // namespace pending
