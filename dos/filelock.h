// A lock on a file for the rest of the run, as one program instance holds
// its working file against another.
#pragma once

namespace dos {

enum class LockResult {
  kTaken,        // held from now until the program ends
  kHeld,         // another process holds it
  kUnavailable,  // no such file, or it cannot be opened: no lock to be had
};

// Takes an exclusive lock on the file `name` (resolved without regard to
// case) without waiting; a file that is a pipe does not hold the call.
LockResult LockFile(const char* name);

}  // namespace dos
