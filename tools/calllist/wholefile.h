// Files read whole, and whether two names are one file.
#pragma once

#include <string>

namespace calllist {

// True when both paths name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Reads the whole regular file at `path` into `bytes`. Returns an empty text,
// or why it failed.
std::string ReadWhole(const std::string& path, std::string& bytes);

}  // namespace calllist
