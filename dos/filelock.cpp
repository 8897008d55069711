#include "dos/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "dos/names.h"

namespace dos {

LockResult LockFile(const char* name) {
  char path[names::kPathMax];
  if (!names::Resolve(name, path, sizeof path)) return LockResult::kUnavailable;
  // Non-blocking: a file that is a pipe must not hold the start.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return LockResult::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::kTaken;  // fd stays open: the lock
  const bool held = errno == EWOULDBLOCK;
  close(fd);
  return held ? LockResult::kHeld : LockResult::kUnavailable;
}

}  // namespace dos
