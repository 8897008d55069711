// Output written under a temporary name beside its final one and renamed
// into place only when whole, so that a reader never sees half a file. A
// failure, Ctrl-C, SIGTERM or SIGHUP removes the temporary file.
#pragma once

#include <limits.h>

#include <cstddef>

namespace pending {

struct File {
  char path[PATH_MAX];
  char temp[PATH_MAX];
  int fd;
  int slot;
  int error;  // errno of the first failed write, 0 while all went well
};

// From here on SIGINT, SIGTERM and SIGHUP remove the temporary files of
// every file begun and not yet committed, and then end the program as the
// signal does.
void CatchSignals();

// Opens the temporary file for `path`; false with the reason.
bool Begin(File& file, const char* path, char* reason, std::size_t reason_size);

// Appends bytes; a failure is kept in `error` for Commit to report.
void Write(File& file, const void* data, std::size_t size);

// Makes the file durable and renames it into place; false with the reason,
// the temporary file removed.
bool Commit(File& file, char* reason, std::size_t reason_size);

// Removes the temporary file.
void Discard(File& file);

}  // namespace pending
