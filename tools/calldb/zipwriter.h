// Zip archives of licence tables, as the publisher makes them, for the
// tests and the benchmark of the import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zipwriter {

// One member: its name in the archive, and its bytes (`repeat` times over),
// or the bytes of the file `file` when that is set; a symbolic link to
// `link` when that is.
struct Member {
  std::string name;
  std::string bytes;
  std::string file;
  std::string link = {};
  std::uint64_t repeat = 1;
};

// Writes the archive `path` of `members`, deflated. Returns an empty text,
// else what failed.
std::string Write(const std::string& path, const std::vector<Member>& members);

}  // namespace zipwriter
