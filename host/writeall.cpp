/*
 * Calls write until everything has gone, starting over after EINTR and stopping at another failure
 * or a write of 0.
 */
#include "host/writeall.h"

#include <unistd.h>

#include <cerrno>

namespace writeall {

std::size_t WriteAll(int fd, const void* data, std::size_t len) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < len) {
    // Cleared so that an old error is not taken for this write's.
    errno = 0;
    const ssize_t n = write(fd, p + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace writeall
