#include "tests/support/scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Gives the owner every right on every folder below `p`, so that a test that
// made one read-only does not keep its files from going.
void OpenUp(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(p, ec))) return;
  fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const fs::directory_entry& e : fs::directory_iterator(p, ec)) OpenUp(e.path());
}

}  // namespace

ScratchDir::ScratchDir(const std::string& base) {
  std::string tmpl = base + "/labrix-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror(("scratch folder in " + base).c_str());
    std::abort();
  }
  chmod(tmpl.c_str(), 0755);
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  if (!left_.empty() && chdir(left_.c_str()) != 0) std::perror(left_.c_str());
  OpenUp(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string ScratchDir::operator/(const std::string& rel) const { return fs::path(path_) / rel; }

void ScratchDir::Enter() {
  if (left_.empty()) left_ = fs::current_path();
  fs::current_path(path_);
}

}  // namespace testsupport
