// Files the tools read whole (a log, a label file, a call list, a sheet
// table, a station list): one bound and one set of refusals for all.
#pragma once

#include <cstddef>
#include <string>

namespace wholefile {

// The most a file read whole may hold: every input of the tools is far
// smaller, and the whole of it is held at once.
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

// What a tool reads besides a regular file.
enum class Takes {
  // Nothing: a folder, a FIFO or a device is refused before any read, so
  // that none is waited for.
  kRegularOnly,
  // A pipe or a device too (/dev/stdin, a process substitution); a folder
  // fails with the system's reason.
  kAnyReadable,
};

enum class Failed {
  kNothing,
  kSystem,      // the open, the look at it or a read failed: `error`
  kFolder,      // a folder, where only a regular file is taken
  kNotRegular,  // a FIFO or a device, where only a regular file is taken
  kTooLarge,    // more than kMaxBytes, refused unread where its size shows
};

struct Result {
  Failed failed = Failed::kNothing;
  int error = 0;  // errno, for kSystem
  explicit operator bool() const { return failed == Failed::kNothing; }
};

// Reads the whole file at `path` into `bytes` (emptied first; emptied
// again on failure).
Result Read(const char* path, Takes takes, std::string& bytes);

// Why a read failed, in words: the system's reason, "is a folder", "is not
// a regular file" or "larger than 1 GiB, the most PROGRAM reads".
std::string Why(const Result& result, const char* program);

}  // namespace wholefile
