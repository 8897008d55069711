// Files read whole, and written whole or not at all: the bytes go to a
// temporary file beside the target, which is renamed over it once everything
// is written.
#pragma once

#include <string>

namespace calllist {

struct PendingFile {
  std::string path;  // the target
  std::string temporary;
};

// Writes `bytes` to a new temporary file beside `path`, with the target's
// permissions where it exists. Returns an empty text, or why it failed
// (nothing is then left behind).
std::string WriteTemporary(const std::string& path, const std::string& bytes, PendingFile& pending);
// Renames the temporary file over the target.
std::string Commit(PendingFile& pending);
// Removes a temporary file not committed.
void Discard(PendingFile& pending);

// True when both paths name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Reads the whole regular file at `path` into `bytes`. Returns an empty text,
// or why it failed.
std::string ReadWhole(const std::string& path, std::string& bytes);

}  // namespace calllist
