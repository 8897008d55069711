#include "tools/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace wholefile {
namespace {

Result SystemFailure() { return {Failed::kSystem, errno}; }

// The refusal of what `st` shows, before anything is read.
Result Refusal(const struct stat& st, Takes takes) {
  const bool regular_only = takes == Takes::kRegularOnly;
  if (S_ISDIR(st.st_mode)) return regular_only ? Result{Failed::kFolder} : Result{Failed::kSystem, EISDIR};
  if (!S_ISREG(st.st_mode)) return regular_only ? Result{Failed::kNotRegular} : Result{};
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxBytes) return {Failed::kTooLarge};
  return {};
}

Result ReadOpen(int fd, Takes takes, std::string& bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0) return SystemFailure();
  if (const Result refused = Refusal(st, takes); !refused) return refused;
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemFailure();
    if (n == 0) return {};
    // A file that grows while it is read, and a pipe, are held to the bound too.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxBytes) return {Failed::kTooLarge};
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Result Read(const char* path, Takes takes, std::string& bytes) {
  bytes.clear();
  // Where only a regular file is taken, the open never waits for a FIFO's
  // writer.
  const int flags = O_RDONLY | O_CLOEXEC | (takes == Takes::kRegularOnly ? O_NONBLOCK : 0);
  const int fd = open(path, flags);
  if (fd < 0) return SystemFailure();
  const Result result = ReadOpen(fd, takes, bytes);
  close(fd);
  if (!result) bytes.clear();
  return result;
}

std::string Why(const Result& result, const char* program) {
  switch (result.failed) {
    case Failed::kNothing:
      return "";
    case Failed::kSystem:
      return std::strerror(result.error);
    case Failed::kFolder:
      return "is a folder";
    case Failed::kNotRegular:
      return "is not a regular file";
    case Failed::kTooLarge:
      return std::string("larger than 1 GiB, the most ") + program + " reads";
  }
  return "";
}

}  // namespace wholefile
