/*
 * Sorts a path by stat first, and reads its first bytes only when that shows a regular file with
 * content. MayReplace judges the kind found without looking again.
 */
#include "host/filekind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace filekind {
namespace {

constexpr char kPdfHead[] = "%PDF-";
constexpr char kPngHead[] = "\x89PNG\r\n\x1A\n";

// The length is tested first, so bytes a short file did not fill are never compared.
bool Begins(const char* head, long got, const char* with, std::size_t size) {
  return got >= static_cast<long>(size) && std::memcmp(head, with, size) == 0;
}

}  // namespace

Kind Of(const char* path, int& error) {
  error = 0;
  struct stat st;
  if (stat(path, &st) != 0) {
    error = errno;
    // A folder on the way that is missing or no folder holds nothing either.
    return errno == ENOENT || errno == ENOTDIR ? Kind::kMissing : Kind::kUnknown;
  }
  if (!S_ISREG(st.st_mode)) return Kind::kNotRegular;
  if (st.st_size == 0) return Kind::kEmpty;
  // Should a FIFO have taken the name since the stat, O_NONBLOCK keeps the open from waiting for a
  // writer.
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return Kind::kUnknown;
  }
  char head[8];
  ssize_t got;
  while ((got = pread(fd, head, sizeof head, 0)) < 0 && errno == EINTR) {
  }
  // Saved before close, which may change errno.
  error = got < 0 ? errno : 0;
  close(fd);
  if (got < 0) return Kind::kUnknown;
  if (Begins(head, got, kPdfHead, sizeof kPdfHead - 1)) return Kind::kPdf;
  if (Begins(head, got, kPngHead, sizeof kPngHead - 1)) return Kind::kPng;
  return Kind::kOther;
}

bool MayReplace(Kind found, Kind wanted) { return found == Kind::kMissing || found == Kind::kEmpty || found == wanted; }

}  // namespace filekind
