/*
 * Finds the system's tools in fixed folders, links them into a folder of the test's own, and
 * checks which entries of a PATH value lead out of such a folder. Linking relies on the lookup and
 * stops at the first name that fails, leaving the links made before it.
 */
#include "tests/support/searchpath.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};
// What the project installs there itself.
constexpr const char* kProjectPrograms[] = {"labrix", "qlook", "lblsheet", "mkcalldb", "mkcalllist"};

// `p` with the links in its existing part followed and `.` and `..` resolved.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  // When the path cannot be looked up, for instance because a name in it is too long, it is tidied
  // as plain text instead.
  return ec ? p.lexically_normal() : r;
}

}  // namespace

std::string SystemTool(const std::string& name) {
  for (const char* program : kProjectPrograms) {
    if (name == program) return "";
  }
  for (const char* folder : kSystemFolders) {
    const std::string path = std::string(folder) + "/" + name;
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

bool LinkTools(const std::string& folder, const std::vector<std::string>& names, std::string* why) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const std::string& name : names) {
    const std::string tool = SystemTool(name);
    if (tool.empty()) {
      *why = "no system tool " + name;
      return false;
    }
    // An existing entry is not replaced, so a name given twice fails the second time.
    fs::create_symlink(tool, fs::path(folder) / name, ec);
    if (ec) {
      *why = folder + "/" + name + ": " + ec.message();
      return false;
    }
  }
  return true;
}

std::vector<std::string> EntriesOutside(const std::string& path, const std::string& own) {
  const fs::path base = Resolved(own);
  std::vector<std::string> outside;
  for (std::size_t at = 0;;) {
    const std::size_t end = path.find(':', at);
    const std::string entry = path.substr(at, end - at);
    // Against /t/own, /t/own/bin gives "bin" and /t/own itself gives ".", both inside;
    // /t/own-other gives "../own-other", which is outside.
    const fs::path rel = fs::path(entry).is_absolute() ? Resolved(entry).lexically_relative(base) : fs::path();
    if (rel.empty() || *rel.begin() == "..") outside.push_back(entry);
    // Leaving after the piece is handled lets an empty PATH, or one ending in a colon, yield an
    // empty entry.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return outside;
}

}  // namespace testsupport
