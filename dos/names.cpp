#include "dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "dos/ascii.h"

namespace names {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameButCaseN(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (ascii::Lower(a[i]) != ascii::Lower(b[i])) return false;
  }
  return b[n] == '\0';
}

// True when `dir` (a prefix of the result: empty or ending in '/') holds an
// entry named exactly `name`; a dangling link counts, as it is an entry.
bool Exists(const char* dir, const char* name) {
  char probe[kPathMax];
  std::size_t d = std::strlen(dir);
  std::size_t len = std::strlen(name);
  if (d + len + 1 > sizeof probe) return false;
  std::memcpy(probe, dir, d);
  std::memcpy(probe + d, name, len + 1);
  struct stat st;
  return fstatat(AT_FDCWD, probe, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Finds in `dir` (a prefix of the result, empty for the current directory,
// ending in '/') the byte-wise smallest entry equal to comp[0..len) but for
// case. Copies it to `best` and returns true when there is one.
bool FindCaseMatch(const char* dir, const char* comp, std::size_t len, char* best, std::size_t best_size) {
  DIR* d = opendir(*dir ? dir : ".");
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = readdir(d)) {
    if (!SameButCaseN(comp, e->d_name, len)) continue;
    if (found && std::strcmp(e->d_name, best) >= 0) continue;
    if (std::strlen(e->d_name) + 1 > best_size) continue;
    std::strcpy(best, e->d_name);
    found = true;
  }
  closedir(d);
  return found;
}

// The path with '/' for every run of separators; false when it does not
// fit in `out`.
bool Normalise(const char* path, char* out, std::size_t out_size) {
  std::size_t n = 0;
  for (const char* p = path; *p;) {
    if (n + 1 >= out_size) return false;
    if (IsSeparator(*p)) {
      out[n++] = '/';
      while (IsSeparator(*p)) ++p;
    } else {
      out[n++] = *p++;
    }
  }
  out[n] = '\0';
  return true;
}

// One existing file (same device and inode) by both names.
bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The folder `path` lies in, copied into `folder` ("a/b" gives "a", "b" gives
// ".", "/b" gives "/"); returns the name in it. Null when it does not fit.
const char* FolderOf(const char* path, char (&folder)[kPathMax]) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(folder, ".");
    return path;
  }
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  if (length >= kPathMax) return nullptr;
  std::memcpy(folder, path, length);
  folder[length] = '\0';
  return slash + 1;
}

}  // namespace

bool SameButCase(const char* a, const char* b) { return SameButCaseN(a, b, std::strlen(a)); }

bool Resolve(const char* path, char* out, std::size_t out_size) {
  std::size_t n = 0;
  auto append = [&](const char* s, std::size_t len) {
    if (n + len + 1 > out_size) return false;
    std::memcpy(out + n, s, len);
    n += len;
    out[n] = '\0';
    return true;
  };
  if (out_size == 0) return false;
  out[0] = '\0';
  // A path that exists as written resolves to itself, each of its
  // components being an existing entry: one look instead of one for each.
  struct stat st;
  if (Normalise(path, out, out_size < kPathMax ? out_size : kPathMax) &&
      fstatat(AT_FDCWD, out, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return true;
  }
  out[0] = '\0';
  bool lost = false;  // once a component is missing, the rest is kept as written
  const char* p = path;
  if (IsSeparator(*p)) {
    if (!append("/", 1)) return false;
    while (IsSeparator(*p)) ++p;
  }
  while (*p) {
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    std::size_t len = static_cast<std::size_t>(p - start);
    bool last = *p == '\0';
    char comp[kPathMax];
    if (len + 1 > sizeof comp) {
      out[0] = '\0';
      return false;
    }
    std::memcpy(comp, start, len);
    comp[len] = '\0';
    const char* name = comp;
    char match[kPathMax];
    bool dotted = std::strcmp(comp, ".") == 0 || std::strcmp(comp, "..") == 0;
    if (!lost && !dotted && !Exists(out, comp)) {
      if (FindCaseMatch(out, comp, len, match, sizeof match)) {
        name = match;
      } else {
        lost = true;
      }
    }
    if (!append(name, std::strlen(name)) || (!last && !append("/", 1))) {
      out[0] = '\0';
      return false;
    }
    while (IsSeparator(*p)) ++p;
  }
  return true;
}

bool ResolveLast(const char* path, char* out, std::size_t out_size) {
  const std::size_t length = std::strlen(path);
  if (out_size == 0 || length >= out_size || length >= kPathMax) {
    if (out_size > 0) out[0] = '\0';
    return false;
  }
  std::memcpy(out, path, length + 1);
  const char* slash = std::strrchr(path, '/');
  const std::size_t folder_length = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  char folder[kPathMax];
  std::memcpy(folder, path, folder_length);
  folder[folder_length] = '\0';
  const char* name = path + folder_length;
  char match[kPathMax];
  if (*name == '\0' || Exists(folder, name) || !FindCaseMatch(folder, name, std::strlen(name), match, sizeof match)) {
    return true;
  }
  if (folder_length + std::strlen(match) >= out_size) {
    out[0] = '\0';
    return false;
  }
  std::strcpy(out + folder_length, match);
  return true;
}

bool SameTarget(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0 || SameFile(a, b)) return true;
  char folder_a[kPathMax], folder_b[kPathMax];
  const char* name_a = FolderOf(a, folder_a);
  const char* name_b = FolderOf(b, folder_b);
  return name_a && name_b && std::strcmp(name_a, name_b) == 0 && SameFile(folder_a, folder_b);
}

}  // namespace names
