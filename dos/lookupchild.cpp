#include "dos/lookupchild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/lookupwords.h"
#include "dos/names.h"

namespace dos {
namespace {

// Creates the capture file empty. Removing and making it anew is much
// cheaper than truncating a used file; one that cannot be removed is
// emptied where it is, but never through a symbolic link, and only when it
// is a regular file: the open does not wait for a FIFO's reader.
int OpenCapture(const char* path) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  if (unlink(path) == 0 || errno == ENOENT) return open(path, flags | O_CREAT | O_EXCL, 0666);
  const int fd = open(path, flags);
  struct stat st;
  if (fd < 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) == 0)) return fd;
  close(fd);
  return -1;
}

}  // namespace

ChildEnd RunLookup(const char* program, const char* call, std::size_t call_len, const char* capture_file) {
  char words[kLookupCallMax + 1];
  char* argv[kLookupCallMax / 2 + 4];
  LookupArguments(program, call, call_len, words, argv);

  char path[names::kPathMax];
  if (!names::Resolve(capture_file, path, sizeof path)) return {ChildEnd::How::kNotStarted, ENAMETOOLONG};
  const int fd = OpenCapture(path);
  if (fd < 0) return {ChildEnd::How::kNotStarted, errno};
  ChildStart start;
  start.program = program;
  start.argv = argv;
  start.out = fd;
  const ChildEnd end = RunChild(start);
  close(fd);
  if (end.how == ChildEnd::How::kNotStarted) unlink(path);
  return end;
}

}  // namespace dos
