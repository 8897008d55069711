#include "tools/calllist/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace calllist {
namespace {

std::string Why(const std::string& path) { return path + ": " + std::strerror(errno); }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string WriteTemporary(const std::string& path, const std::string& bytes, PendingFile& pending) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return Why(folder.empty() ? "." : folder);
  struct stat st;
  const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
  if (!WriteAll(fd, bytes.data(), bytes.size()) || fchmod(fd, mode) != 0 || fsync(fd) != 0) {
    const std::string why = Why(temporary);
    close(fd);
    unlink(temporary.c_str());
    return why;
  }
  if (close(fd) != 0) {
    const std::string why = Why(temporary);
    unlink(temporary.c_str());
    return why;
  }
  pending.path = path;
  pending.temporary = temporary;
  return {};
}

std::string Commit(PendingFile& pending) {
  if (std::rename(pending.temporary.c_str(), pending.path.c_str()) != 0) {
    const std::string why = Why(pending.path);
    Discard(pending);
    return why;
  }
  pending.temporary.clear();
  return {};
}

void Discard(PendingFile& pending) {
  if (!pending.temporary.empty()) unlink(pending.temporary.c_str());
  pending.temporary.clear();
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Why(path);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const std::string why = Why(path);
    close(fd);
    return why;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return path + (S_ISDIR(st.st_mode) ? ": is a folder" : ": is not a regular file");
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
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return {};
}

}  // namespace calllist
