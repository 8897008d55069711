// Running the lookup program for one call, without a command interpreter:
// the program is started directly, its arguments the words of the call
// (split at runs of blanks) and then the word null, so nothing in a call can
// change the command. Its standard output is the capture file (created, or
// emptied: removed and made anew, or emptied in place when it cannot be
// removed), standard input and error are /dev/null; it runs in the current
// directory with this program's environment, default signal handling and
// none of this program's files open, in a process group of its own; the
// wait for it is RunChild's.
#pragma once

#include <cstddef>
#include <string_view>

#include "dos/boundedtext.h"
#include "dos/child.h"

namespace dos {

// Runs `program` (a path) for call[0..call_len) (at most 255 characters are
// used) with its output in `capture_file` (resolved without regard to case),
// and tells how it ended. kNotStarted when it could not be started
// (missing, not executable, not a program) or no capture file could be made:
// a symbolic link, a FIFO or a device there is never opened. Then no
// capture file is left behind where it could be removed, and the caller
// treats the lookup as a capture file that cannot be opened.
ChildEnd RunLookup(const char* program, const char* call, std::size_t call_len, const char* capture_file);

// The word RunLookup gives the lookup program first for call[0..call_len):
// the call's first word, or null when it has none. What the lookup looks up.
std::string_view FirstLookupWord(const char* call, std::size_t call_len);
template <std::size_t N>
ChildEnd RunLookup(const PathText& program, const Text<N>& call, const PathText& capture_file) {
  return RunLookup(program.CStr(), call.Data(), call.Length(), capture_file.CStr());
}

}  // namespace dos
