#include "dos/discmark.h"

#include <sys/stat.h>

#include <cstdio>

#include "dos/names.h"

namespace dos {

bool IsSampleDisc(const char* disc) {
  char wanted[names::kPathMax], path[names::kPathMax];
  const int n = std::snprintf(wanted, sizeof wanted, "%s/%s", disc, kSampleMarkPath);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof wanted || !names::Resolve(wanted, path, sizeof path)) {
    return false;
  }
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace dos
