// Where the data of a DOS text file ends: at its physical end or at a 0x1A
// byte; a file opened for appending is first cut at the first 0x1A within
// its last 128 bytes, so that what is appended is read.
#pragma once

#include <sys/types.h>

namespace dos {

inline constexpr unsigned char kEndOfData = 0x1A;

// Cuts the open file `fd` of `size` bytes at the first 0x1A within its last
// 128 bytes; `size` becomes its size. False, with errno, when reading or
// cutting failed.
bool CutAtEndOfData(int fd, off_t& size);

}  // namespace dos
