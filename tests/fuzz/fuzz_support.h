// What the fuzz targets share: a private scratch folder that is the current
// directory for the whole run (and is removed at exit), and a fault report
// that stops the run. Whole files are read and written with tests/support.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/files.h"

namespace fuzz {

// Makes the scratch folder under /dev/shm the current directory (once) and
// returns its absolute path.
const std::string& ScratchDir();

// The bytes written so far to `fd` (a memfd), which is then emptied.
std::string TakeOutput(int fd);

// A broken property: prints it and aborts, so the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what, const std::string& detail = {});
#define FUZZ_CHECK(cond, ...)                        \
  do {                                               \
    if (!(cond)) ::fuzz::Fail(#cond, ##__VA_ARGS__); \
  } while (0)

// Shown in a failure: bytes with everything outside printable ASCII escaped.
std::string Escape(const std::string& bytes);

}  // namespace fuzz

namespace fuzz {

// The DOS text-file rules, written out plainly as the reference the real
// reader is held to: a line ends at CR (a LF right after it belongs to it),
// a LF alone is an ordinary byte, 0x1A ends the data, and every line read at
// the end is empty.
struct DosLineReader {
  const std::string& bytes;
  bool lf_ends_line = false;  // a lone LF ends a line too, as in the call list
  std::size_t pos = 0;
  bool Eof() const { return pos >= bytes.size() || bytes[pos] == '\x1A'; }
  // The whole next line, without its end.
  std::string Line() {
    std::string line;
    while (!Eof()) {
      char c = bytes[pos++];
      if (c == '\r') {
        if (!Eof() && bytes[pos] == '\n') ++pos;
        return line;
      }
      if (c == '\n' && lf_ends_line) return line;
      line += c;
    }
    return line;
  }
};

}  // namespace fuzz
