#include "dos/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/endofdata.h"
#include "dos/names.h"
#include "host/writeall.h"

namespace dos {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// Resolves the bound name for use now; false (errno set) when it cannot be.
bool ResolveName(const PathText& name, char* path) {
  if (names::Resolve(name.CStr(), path, names::kPathMax)) return true;
  errno = ENAMETOOLONG;
  return false;
}

bool IsDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens `path` as one of the program's text files: only a regular file is
// one. The open never waits (a FIFO without a writer, a device); anything
// else fails as a missing file does. Returns the descriptor or the DOS error
// as a negative number.
int OpenRegular(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  // Creating over a directory is denied, as in DOS; a FIFO without a reader
  // is no file.
  const bool missing = errno == ENXIO || (errno == EISDIR && !(flags & O_CREAT));
  if (fd < 0) return missing ? -kFileNotFound : -DosError(errno, IoOp::kOpen);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  close(fd);
  return -kFileNotFound;
}

void Opened(TextFile& f, int fd, TextFile::Mode mode) {
  f.fd = fd;
  f.mode = mode;
  f.disk_end = 0;
  f.ended = false;
  f.pos = 0;
  f.len = 0;
}

void CloseIfOpen(TextFile& f, const Where& where) {
  if (f.mode != TextFile::Mode::kClosed) Close(f, where);
}

// Closes `f` if it is open, then opens its name, resolved, as OpenRegular
// does: the descriptor or the DOS error as a negative number.
int OpenFile(TextFile& f, int flags, const Where& where) {
  CloseIfOpen(f, where);
  char path[names::kPathMax];
  if (!ResolveName(f.name, path)) return -DosError(errno, IoOp::kOpen);
  return OpenRegular(path, f.no_links ? flags | O_NOFOLLOW : flags);
}

void Require(const TextFile& f, TextFile::Mode mode, const Where& where) {
  if (f.mode != mode) RunError(kFileNotOpen, where);
}

// Hands the pending output over. To a disk file it goes in one write: a short
// one cuts the file back to its length before the write, so nothing of the
// pending lines stays, and ends the program (disk full, file too large).
void Flush(TextFile& f, const Where& where) {
  const std::size_t len = f.len;
  f.len = 0;
  if (len == 0) return;
  const std::size_t written = writeall::WriteAll(f.fd, f.buf, len);
  if (written == len) {
    f.disk_end += static_cast<off_t>(len);
    return;
  }
  // A failed write tells why, but on a disk file that already took part of
  // the output the disk is full.
  const bool told = errno != 0 && written == 0;
  const int code = told ? DosError(errno, IoOp::kWrite) : kDiskWriteError;
  int cut = ftruncate(f.fd, f.disk_end);
  static_cast<void>(cut);  // the program ends with the write's error either way
  RunError(code, where);
}

void Put(TextFile& f, const char* data, std::size_t len, const Where& where) {
  while (len > 0) {
    if (f.len == TextFile::kBufferSize) Flush(f, where);
    std::size_t n = TextFile::kBufferSize - f.len;
    if (n > len) n = len;
    std::memcpy(f.buf + f.len, data, n);
    f.len += n;
    data += n;
    len -= n;
  }
}

// The next byte of the data, or -1 at the end (the physical end or 0x1A,
// which is never consumed, so the end stays the end).
int Peek(TextFile& f, const Where& where) {
  if (f.pos == f.len) {
    if (f.ended) return -1;
    ssize_t n;
    do {
      n = read(f.fd, f.buf, TextFile::kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) RunError(DosError(errno, IoOp::kRead), where);
    f.pos = 0;
    f.len = static_cast<std::size_t>(n);
    if (n == 0) {
      f.ended = true;
      return -1;
    }
  }
  unsigned char c = f.buf[f.pos];
  return c == kEndOfData ? -1 : c;
}

}  // namespace

void Assign(TextFile& f, const char* name) {
  f.name = name;
  f.mode = TextFile::Mode::kClosed;
  f.fd = -1;
  f.lf_ends_line = false;
  f.no_links = false;
}

void AssignPosixLines(TextFile& f, const char* name) {
  Assign(f, name);
  f.lf_ends_line = true;
}

void AssignNoLinks(TextFile& f, const char* name) {
  Assign(f, name);
  f.no_links = true;
}

int Reset(TextFile& f, const Where& where) {
  const int fd = OpenFile(f, O_RDONLY, where);
  if (fd < 0) return -fd;
  Opened(f, fd, TextFile::Mode::kInput);
  return 0;
}

int Rewrite(TextFile& f, const Where& where) {
  // Emptied only once it is known to be a file.
  const int fd = OpenFile(f, O_WRONLY | O_CREAT, where);
  if (fd < 0) return -fd;
  if (ftruncate(fd, 0) != 0) {
    const int code = DosError(errno, IoOp::kOpen);
    close(fd);
    return code;
  }
  Opened(f, fd, TextFile::Mode::kOutput);
  return 0;
}

int Append(TextFile& f, const Where& where) {
  const int fd = OpenFile(f, O_RDWR, where);
  if (fd < 0) return -fd;
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  Opened(f, fd, TextFile::Mode::kOutput);
  off_t size = known ? st.st_size : 0;
  bool ok = known && CutAtEndOfData(fd, size) && lseek(fd, size, SEEK_SET) == size;
  if (!ok) {
    int code = DosError(errno, IoOp::kOpen);
    close(fd);
    f.mode = TextFile::Mode::kClosed;
    f.fd = -1;
    return code;
  }
  f.disk_end = size;
  return 0;
}

void ReadLine(TextFile& f, char* out, std::size_t cap, std::size_t& len, const Where& where) {
  Require(f, TextFile::Mode::kInput, where);
  len = 0;
  for (int c; (c = Peek(f, where)) >= 0;) {
    ++f.pos;
    if (c == kCr) {
      if (Peek(f, where) == kLf) ++f.pos;
      return;
    }
    if (c == kLf && f.lf_ends_line) return;
    if (len < cap) out[len++] = static_cast<char>(c);
  }
}

void ReadLn(TextFile& f, const Where& where) {
  std::size_t len = 0;
  ReadLine(f, nullptr, 0, len, where);
}

bool Eof(TextFile& f, const Where& where) {
  Require(f, TextFile::Mode::kInput, where);
  return Peek(f, where) < 0;
}

void WriteLine(TextFile& f, const char* data, std::size_t len, const Where& where) {
  Require(f, TextFile::Mode::kOutput, where);
  static constexpr char kLineEnd[] = {0x0D, 0x0A};
  // A line that fits is never split between two writes.
  if (f.len + len + sizeof kLineEnd > TextFile::kBufferSize) Flush(f, where);
  Put(f, data, len, where);
  Put(f, kLineEnd, sizeof kLineEnd, where);
}

void WriteLn(TextFile& f, const char* line, const Where& where) { WriteLine(f, line, std::strlen(line), where); }

void WriteLn(TextFile& f, const Where& where) { WriteLine(f, "", 0, where); }

void Close(TextFile& f, const Where& where) {
  if (f.mode == TextFile::Mode::kClosed) RunError(kFileNotOpen, where);
  bool output = f.mode == TextFile::Mode::kOutput;
  if (output) Flush(f, where);
  int fd = f.fd;
  f.mode = TextFile::Mode::kClosed;
  f.fd = -1;
  if (close(fd) != 0 && errno != EINTR && output) {
    RunError(DosError(errno, IoOp::kWrite), where);
  }
}

int Erase(TextFile& f) {
  char path[names::kPathMax];
  if (!ResolveName(f.name, path)) return DosError(errno, IoOp::kOpen);
  if (IsDirectory(path)) return kFileNotFound;
  return unlink(path) == 0 ? 0 : DosError(errno, IoOp::kOpen);
}

void Assign(ByteFile& f, const char* name) { f.name = name; }

std::int64_t FileSize(const ByteFile& f) {
  char path[names::kPathMax];
  struct stat st;
  if (!ResolveName(f.name, path) || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

}  // namespace dos
