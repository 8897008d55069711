/*
 * Shortens an open file at an end mark near its end; a mark before the window goes unseen.
 */
#include "dos/endofdata.h"

#include <unistd.h>

#include <cstring>

namespace dos {
namespace {

constexpr off_t kCutWindow = 128;

}  // namespace

bool CutAtEndOfData(int fd, off_t& size) {
  const off_t from = size > kCutWindow ? size - kCutWindow : 0;
  unsigned char tail[kCutWindow];
  const ssize_t n = pread(fd, tail, static_cast<std::size_t>(size - from), from);
  if (n < 0) return false;
  const void* mark = std::memchr(tail, kEndOfData, static_cast<std::size_t>(n));
  if (mark == nullptr) return true;
  // With a size of 1000 the window starts at 872, so a mark at tail[100] gives 972.
  size = from + (static_cast<const unsigned char*>(mark) - tail);
  return ftruncate(fd, size) == 0;
}

}  // namespace dos
