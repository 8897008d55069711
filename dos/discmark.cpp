#include "dos/discmark.h"

#include <sys/stat.h>

#include <cstring>

#include "dos/names.h"
#include "dos/pathfile.h"

namespace dos {

bool IsSampleDisc(const char* disc) {
  char record[names::kPathMax];
  if (!pathfile::RecordFile(disc, record, sizeof record)) return false;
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
