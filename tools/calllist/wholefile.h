// Files read whole, within a bound.
#pragma once

#include <cstddef>
#include <string>

namespace calllist {

// The most a file read whole may hold: a log, a label file, a call list.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

// Reads the whole regular file at `path` into `bytes`. Returns an empty text,
// or why it failed; a file of more than kMaxFileBytes is refused unread.
std::string ReadWhole(const std::string& path, std::string& bytes);

}  // namespace calllist
