/*
 * Finds the file that holds a disc's call records. RecordFile resolves the database and reads its
 * head once by the text-mode rules; it returns the database itself unless that head is a path.
 * Then the line is cut out and its target resolved, under the disc or as an absolute path.
 */
#include "dos/pathfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/names.h"

namespace pathfile {
namespace {

constexpr char kEndOfData = 0x1A;

// `disc` joined with `path` and resolved; false when it does not fit.
bool UnderDisc(const char* disc, const char* path, char* out, std::size_t out_size) {
  char joined[names::kPathMax];
  const int n = std::snprintf(joined, sizeof joined, "%s/%s", disc, path);
  return n > 0 && static_cast<std::size_t>(n) < sizeof joined && names::Resolve(joined, out, out_size);
}

// The head of the file at `path`, read as the lookup program reads it; -1
// when it is no regular file that opens.
long ReadHead(const char* path, char* head) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the file's type can be checked
  // only once it is open.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ssize_t n = 0;
  while (regular && (n = pread(fd, head, kHeadSize, 0)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (!regular) return -1;
  if (n < 0) n = 0;  // a failed read delivers nothing
  bool ended = false;
  return static_cast<long>(TextModeBytes(head, static_cast<std::size_t>(n), ended));
}

}  // namespace

// `ended` is set here but never cleared, so the caller initialises it. Working in place is
// possible because `out` never passes `i`.
std::size_t TextModeBytes(char* buffer, std::size_t raw, bool& ended) {
  if (const void* stop = std::memchr(buffer, kEndOfData, raw)) {
    raw = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer);
    ended = true;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < raw; ++i) {
    // A CR that is the last byte kept stays, as no LF follows it within the read.
    if (buffer[i] == '\r' && i + 1 < raw && buffer[i + 1] == '\n') continue;
    buffer[out++] = buffer[i];
  }
  return out;
}

bool IsPathFile(const char* head, std::size_t bytes) { return bytes >= 2 && (head[1] == ':' || head[0] == '/'); }

void CutLine(char* head) {
  if (char* lf = std::strchr(head, '\n')) *lf = '\0';
  if (char* cr = std::strchr(head, '\r')) *cr = '\0';
}

const char* Target(const char* line) {
  if (line[0] == '/' || line[0] == '\0') return line;
  // A line that gets here from RecordFile has ':' as its second byte, so skipping two stays inside
  // it; "C:\cdb\x" leaves "cdb\x".
  const char* rest = line + 2;
  while (*rest == '/' || *rest == '\\') ++rest;
  return *rest ? rest : ".";
}

bool RecordFile(const char* disc, char* out, std::size_t out_size) {
  char database[names::kPathMax];
  if (!UnderDisc(disc, kDatabasePath, database, sizeof database)) return false;
  // One byte more than is read, for the NUL that CutLine and Target rely on.
  char head[kHeadSize + 1];
  const long bytes = ReadHead(database, head);
  if (bytes < 0) return false;
  head[bytes] = '\0';
  if (!IsPathFile(head, static_cast<std::size_t>(bytes))) {
    if (std::strlen(database) >= out_size) return false;
    std::strcpy(out, database);
    return true;
  }
  CutLine(head);
  const char* target = Target(head);
  if (*target == '\0') return false;
  if (*target == '/') return names::Resolve(target, out, out_size);
  return UnderDisc(disc, target, out, out_size);
}

}  // namespace pathfile
