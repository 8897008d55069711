/*
 * Delivers text from files and from standard input, and writes output while remembering whether a
 * write failed. OpenText must succeed before SeekText or ReadText is used; ReadText pulls raw
 * bytes and translates them in the caller's buffer, and file.ended carries the end mark from one
 * call to the next until a seek clears it. Standard input has one buffer and one end flag for the
 * whole process.
 */
#include "dos/cruntime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/names.h"
#include "dos/pathfile.h"
#include "host/writeall.h"

namespace {

bool output_failed = false;

constexpr char kEndOfFile = 0x1A;

// Reads until `count` bytes have come or the file ends; -1 on an error.
long ReadRaw(int fd, char* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, buffer + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

char input_buffer[512];
std::size_t input_length = 0;
std::size_t input_next = 0;
bool input_ended = false;

}  // namespace

bool OpenText(TextFile& file, const char* path) {
  char resolved[names::kPathMax];
  if (!names::Resolve(path, resolved, sizeof resolved)) return false;
  // Without O_NONBLOCK a FIFO would hold the open until a writer comes.
  int fd = open(resolved, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  file = TextFile{};
  file.fd = fd;
  file.size = st.st_size;
  return true;
}

void CloseText(TextFile& file) {
  if (file.fd >= 0) close(file.fd);
  file = TextFile{};
}

void SeekText(TextFile& file, std::int64_t offset) {
  file.ended = false;
  lseek(file.fd, static_cast<off_t>(offset), SEEK_SET);
}

std::size_t ReadText(TextFile& file, char* buffer, std::size_t count) {
  ++file.reads;
  // Nothing behind an end mark is read until SeekText clears it, yet the call still counts in
  // `reads`.
  if (file.ended) return 0;
  long got = ReadRaw(file.fd, buffer, count);
  if (got <= 0) return 0;
  return pathfile::TextModeBytes(buffer, static_cast<std::size_t>(got), file.ended);
}

int ReadInputByte() {
  if (input_ended) return -1;
  if (input_next == input_length) {
    ssize_t n;
    do {
      n = read(STDIN_FILENO, input_buffer, sizeof input_buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      // The end is remembered, since a terminal can deliver more bytes after it has reported an
      // end.
      input_ended = true;
      return -1;
    }
    input_length = static_cast<std::size_t>(n);
    input_next = 0;
  }
  // Unsigned, so that byte 0xFF comes back as 255 and not as the -1 of the end.
  unsigned char byte = static_cast<unsigned char>(input_buffer[input_next++]);
  if (byte == kEndOfFile) {
    // Bytes already buffered behind the mark are never delivered.
    input_ended = true;
    return -1;
  }
  return byte;
}

void WriteOutput(const char* data, std::size_t len) {
  if (writeall::WriteAll(STDOUT_FILENO, data, len) != len) output_failed = true;
}

bool OutputFailed() { return output_failed; }
