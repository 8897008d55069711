// Files read whole.
#pragma once

#include <string>

namespace calllist {

// Reads the whole regular file at `path` into `bytes`. Returns an empty text,
// or why it failed.
std::string ReadWhole(const std::string& path, std::string& bytes);

}  // namespace calllist
