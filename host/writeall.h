// Whole writes to a descriptor: again after a signal and after a write that
// took only part.
#pragma once

#include <cstddef>

namespace writeall {

// Writes data[0..len) to `fd`; returns how many bytes went: `len`, or fewer
// when a write failed (errno tells why) or took nothing (errno is then 0).
std::size_t WriteAll(int fd, const void* data, std::size_t len);

}  // namespace writeall
