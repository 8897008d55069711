#include "dos/discmark.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "dos/names.h"
#include "dos/pathfile.h"

namespace dos {

bool IsSampleDisc(const char* disc) {
  char named[names::kPathMax], record[PATH_MAX];
  if (!pathfile::RecordFile(disc, named, sizeof named)) return false;
  // The mark stands beside the record file itself: a record file reached
  // through a symbolic link is looked at where the link leads.
  if (!realpath(named, record)) std::strcpy(record, named);
  const char* mark_name = std::strrchr(kSampleMarkPath, '/') + 1;
  const char* slash = std::strrchr(record, '/');
  const std::size_t folder = slash ? static_cast<std::size_t>(slash - record) + 1 : 0;
  char wanted[names::kPathMax], path[names::kPathMax];
  if (folder + std::strlen(mark_name) + 1 > sizeof wanted) return false;
  std::memcpy(wanted, record, folder);
  std::strcpy(wanted + folder, mark_name);
  struct stat st;
  return names::Resolve(wanted, path, sizeof path) && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace dos
