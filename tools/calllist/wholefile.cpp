/*
 * Loads a regular file into memory in pieces of up to 64 KiB and reports a failure as text that
 * starts with the path. The size is tested twice: from fstat before anything is read, and again
 * before each piece is added.
 */
#include "tools/calllist/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace calllist {
namespace {

std::string Why(const std::string& path) { return path + ": " + std::strerror(errno); }

std::string TooLarge(const std::string& path) {
  return path + ": larger than 1 GiB, the most mkcalllist reads";
}

}  // namespace

std::string ReadWhole(const std::string& path, std::string& bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG test
  // then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Why(path);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // The text is made before close, which may change errno.
    const std::string why = Why(path);
    close(fd);
    return why;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return path + (S_ISDIR(st.st_mode) ? ": is a folder" : ": is not a regular file");
  }
  if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
    close(fd);
    return TooLarge(path);
  }
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = Why(path);
      close(fd);
      return why;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the bound too.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
      close(fd);
      bytes.clear();
      return TooLarge(path);
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return {};
}

}  // namespace calllist
