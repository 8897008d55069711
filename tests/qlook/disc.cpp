#include "tests/qlook/disc.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

std::string DiscFile(const std::string& disc) { return disc + "/cdb0/quorbit.129"; }

const std::string& GeneratedDisc() {
  static const std::string disc = [] {
    std::string folder = QLOOK_TEST_DISC;
    struct stat disc_st, tool_st;
    bool current = stat(DiscFile(folder).c_str(), &disc_st) == 0 && disc_st.st_size == 515000L * 129 &&
                   stat(MKCALLDB_PATH, &tool_st) == 0 && disc_st.st_mtime >= tool_st.st_mtime;
    if (!current) {
      // mkcalldb renames a finished file into place, so tests that make
      // the disc at the same time do not see each other's half files.
      ChildResult made = RunChild({MKCALLDB_PATH, folder, "--count", "515000"}, "/", "", 120000);
      if (made.status != 0) {
        std::fprintf(stderr, "mkcalldb failed: %s\n", made.err.c_str());
        std::abort();
      }
    }
    return folder;
  }();
  return disc;
}
