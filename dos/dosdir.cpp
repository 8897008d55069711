/*
 * Reads, changes, searches and expands directory paths through POSIX calls. Names given by callers
 * pass through names::Resolve before the file system is asked about them. Both program searches
 * meet in TryCandidate, which joins, resolves and tests one candidate, and FExpand builds its
 * result one component at a time with Step. The state they share is the process's current
 * directory, which ChDir changes and relative names depend on.
 */
#include "dos/dosdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/names.h"

namespace dos {
namespace {

bool IsDriveForm(const char* path) { return path[0] != '\0' && path[1] == ':'; }

bool IsProgram(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 && access(path, X_OK) == 0;
}

// Resolves `dir` joined with `name` ('/' between unless `dir` is empty or
// ends in one) and tests it.
bool TryCandidate(const char* dir, std::size_t dir_len, const char* name, PathText& found) {
  PathText joined(dir, dir_len);
  if (dir_len > 0 && dir[dir_len - 1] != '/') joined += '/';
  joined += name;
  char path[names::kPathMax];
  if (joined.Length() == PathText::Capacity()) return false;  // cut short: another file
  if (!names::Resolve(joined.CStr(), path, sizeof path) || !IsProgram(path)) return false;
  found = path;
  return true;
}

// Appends `comp` to the absolute path `out`, resolving '.' and '..'.
void Step(PathText& out, const char* comp, std::size_t len) {
  if (len == 0 || (len == 1 && comp[0] == '.')) return;
  if (len == 2 && comp[0] == '.' && comp[1] == '.') {
    // Drops the last component with its '/': for "/usr/lib" n goes from 8 to 5 and the cut is at
    // 4, leaving "/usr"; "/usr" is cut at 1, so '..' never climbs above the root.
    std::size_t n = out.Length();
    while (n > 1 && out[n - 1] != '/') --n;
    out.Truncate(n > 1 ? n - 1 : 1);
    return;
  }
  if (out.Length() > 1) out += '/';
  out.Append(comp, len);
}

}  // namespace

void GetDir(PathText& dir, const Where& where) {
  char cwd[names::kPathMax];
  if (getcwd(cwd, sizeof cwd) == nullptr) RunError(DosError(errno, IoOp::kOpen), where);
  dir = cwd;
}

int ChDir(const char* path) {
  if (IsDriveForm(path)) return kInvalidDrive;
  char resolved[names::kPathMax];
  if (!names::Resolve(*path ? path : "/", resolved, sizeof resolved)) return kPathNotFound;
  if (chdir(resolved) == 0) return 0;
  return errno == EACCES || errno == EPERM ? kAccessDenied : kPathNotFound;
}

bool FileExists(const char* name) {
  char path[names::kPathMax];
  struct stat st;
  return names::Resolve(name, path, sizeof path) && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const char* a, const char* b) {
  char path_a[names::kPathMax], path_b[names::kPathMax];
  struct stat st_a, st_b;
  // Inode numbers are unique only within one device, so both numbers must match; a name that is
  // missing gives false.
  return names::Resolve(a, path_a, sizeof path_a) && names::Resolve(b, path_b, sizeof path_b) &&
         stat(path_a, &st_a) == 0 && stat(path_b, &st_b) == 0 && st_a.st_dev == st_b.st_dev &&
         st_a.st_ino == st_b.st_ino;
}

void FSearch(const char* name, const char* dir_list, PathText& found) {
  found.Clear();
  const char* p = dir_list;
  for (;;) {
    const char* end = std::strchr(p, ':');
    std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // An empty entry has len 0, so `name` is tried as it stands: "/bin::/usr/bin" tries the
    // current directory second, and an empty list tries it alone.
    if (TryCandidate(p, len, name, found)) return;
    if (end == nullptr) return;
    p = end + 1;
  }
}

void FSearchOwnFolder(const char* name, PathText& found) {
  found.Clear();
  char exe[names::kPathMax];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  // readlink neither ends the text with a null nor reports a cut, so a completely filled buffer is
  // taken as cut.
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof exe) return;
  std::size_t dir_len = static_cast<std::size_t>(n);
  while (dir_len > 0 && exe[dir_len - 1] != '/') --dir_len;
  if (dir_len == 0) return;
  if (dir_len > 1) --dir_len;  // the root keeps its '/'
  TryCandidate(exe, dir_len, name, found);
}

void FExpand(const char* path, PathText& full) {
  full.Clear();
  char resolved[names::kPathMax];
  if (!names::Resolve(path, resolved, sizeof resolved)) return;
  if (resolved[0] == '/') {
    full = "/";
  } else {
    char cwd[names::kPathMax];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    full = cwd;
  }
  // With "/home/a" current, "../b" steps to "/home" and then to "/home/b"; a doubled '/' gives an
  // empty component, which Step ignores.
  for (const char* p = resolved; *p;) {
    const char* end = std::strchr(p, '/');
    std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    Step(full, p, len);
    p += len;
    if (*p == '/') ++p;
  }
}

}  // namespace dos
