#include "dos/lookupchild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/names.h"

namespace dos {
namespace {

constexpr std::size_t kMaxCall = 255;
constexpr char kBlank = ' ';  // the one character that parts the words of a call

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

// Splits words[] in place at blanks; fills argv after argv[0] and ends it
// with "null" and a null pointer.
void SplitWords(char* words, char** argv, std::size_t& argc) {
  for (char* p = words; *p;) {
    while (*p == kBlank) *p++ = '\0';
    if (*p == '\0') break;
    argv[argc++] = p;
    while (*p && *p != kBlank) ++p;
  }
  static char null_word[] = "null";
  argv[argc++] = null_word;
  argv[argc] = nullptr;
}

}  // namespace

ChildEnd RunLookup(const char* program, const char* call, std::size_t call_len, const char* capture_file) {
  char words[kMaxCall + 1];
  std::size_t n = call_len < kMaxCall ? call_len : kMaxCall;
  for (std::size_t i = 0; i < n; ++i) words[i] = call[i];
  words[n] = '\0';
  char* argv[kMaxCall / 2 + 4];
  std::size_t argc = 0;
  argv[argc++] = const_cast<char*>(program);
  SplitWords(words, argv, argc);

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

std::string_view FirstLookupWord(const char* call, std::size_t call_len) {
  std::string_view words(call, call_len < kMaxCall ? call_len : kMaxCall);
  words = words.substr(0, words.find('\0'));  // the words end where the C string does
  const std::size_t first = words.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return "null";
  const std::string_view word = words.substr(first);
  return word.substr(0, word.find(kBlank));
}

}  // namespace dos
