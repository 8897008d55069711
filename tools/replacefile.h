// Files replaced whole or not at all: the bytes go to a temporary file beside
// the target, which is renamed over it once everything is written and on the
// disc, so that a reader never sees half a file and a failure leaves the old
// one. The temporary file is made without a name (O_TMPFILE), so that a
// program killed while it writes leaves nothing behind; only when it is
// whole is it linked under its temporary name and at once renamed over the
// target, with every signal held off between the two, so that a kill -9 can
// leave at most that one name, for that instant. Where the folder's file
// system makes no file without a name (NFS, vfat, older overlay file
// systems) the temporary file has its name from the start; then a failure,
// Discard, and (after CatchSignals) SIGINT, SIGTERM, SIGHUP or SIGQUIT
// remove it. Only a regular file is replaced: a rename over a device, a
// FIFO or a folder would put a file in its place.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <cstddef>

namespace replacefile {

// What a failure concerns, for the tools' messages.
enum class Failed {
  kNothing,
  kFolder,      // no temporary file could be made beside the target
  kTemporary,   // the temporary file could not be written or flushed
  kTarget,      // the target cannot be replaced (a folder, say)
  kNotRegular,  // the target exists and is not a regular file
};

struct File {
  char path[PATH_MAX] = {};  // the target
  char temp[PATH_MAX] = {};  // the temporary name, the file's now or the one it is to be linked under
  int fd = -1;
  int slot = -1;         // where the signal handler finds the temporary name
  bool unnamed = false;  // made without a name, linked only by Commit
  bool flushed = false;  // on the disc, ready for Commit
  int error = 0;         // errno of the first failure, 0 while all went well
  Failed failed = Failed::kNothing;
};

// From here on SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary files of every
// file begun and not yet committed, then end the program as the signal does.
// A signal ignored now (nohup, a background job) stays ignored.
void CatchSignals();

// Opens the temporary file for `path`, refusing a target that exists and is
// not a regular file. Its name is `path`'s own behind a dot and before six
// random characters, shortened where that would pass the longest name a
// folder holds. It gets the permissions of the file it replaces, or `mode`
// less the umask for a new one, as open(2) gives. False with `error` and
// `failed` set, nothing left behind.
bool Begin(File& file, const char* path, mode_t mode);

// Appends bytes; the first failure is kept for Close and Commit to report.
void Write(File& file, const void* data, std::size_t size);

// Flushes the temporary file to the disc (and closes one that has a name),
// so that Commit only has to link and rename; for all of several files to be
// ready before any replaces its target. False (the temporary file removed)
// on any failure so far.
bool Close(File& file);

// Closes the file where Close was not called, and renames it over the target
// (a file without a name is linked under its temporary name first), unless
// the target has become something other than a regular file since Begin.
// False with the reason, the temporary file removed.
bool Commit(File& file);

// Removes a temporary file not committed; nothing for one never begun.
void Discard(File& file);

// Why `file` was not written, for a message: the system's reason, or that the
// target is not a regular file.
const char* Why(const File& file);

}  // namespace replacefile
