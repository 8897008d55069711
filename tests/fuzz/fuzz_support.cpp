/*
 * Gives the fuzz targets one working folder per process, drains an output descriptor between runs,
 * and turns a failed check into an abort with readable bytes.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/scratch.h"

namespace fuzz {

const std::string& ScratchDir() {
  // tmpfs where there is one: the targets write a file or two per run.
  static testsupport::ScratchDir scratch("/dev/shm");
  [[maybe_unused]] static const bool entered = [] {
    scratch.Enter();
    return true;
  }();
  return scratch.path();
}

std::string TakeOutput(int fd) {
  std::string bytes;
  off_t end = lseek(fd, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(end));
  if (end > 0 && pread(fd, bytes.data(), bytes.size(), 0) != end) Fail("read output");
  // Truncating leaves the file offset where it was, so without the seek the next write would start
  // after a gap of zero bytes.
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) Fail("empty output");
  return bytes;
}

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n*** broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string Escape(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    // The backslash is escaped too, as \x5C, so a literal one can't be mistaken for an escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

}  // namespace fuzz
