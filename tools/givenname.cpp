#include "tools/givenname.h"

#include <cstring>

#include "dos/names.h"

namespace givenname {
namespace {

// The files the label program binds by name, in the folder it runs in.
constexpr const char* kOwnNames[] = {"LABRIX.LBL", "TOLV.LBL", "TEMP.DAT", "LABRIX.PRT"};

bool IsOwnName(const char* name) {
  for (const char* own : kOwnNames) {
    if (names::SameButCase(name, own)) return true;
  }
  return false;
}

}  // namespace

std::string Resolve(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (!IsOwnName(path.c_str() + (slash == std::string::npos ? 0 : slash + 1))) return path;
  static char out[names::kPathMax];
  return names::ResolveLast(path.c_str(), out, sizeof out) ? std::string(out) : path;
}

}  // namespace givenname
