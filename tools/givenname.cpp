#include "tools/givenname.h"

#include <cstring>

#include "dos/names.h"

namespace givenname {
namespace {

// The files the label program binds by name, in the folder it runs in.
constexpr const char* kOwnNames[] = {"LABRIX.LBL", "TOLV.LBL", "TEMP.DAT", "LABRIX.PRT"};

}  // namespace

const char* OwnName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const char* last = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  for (const char* own : kOwnNames) {
    if (names::SameButCase(last, own)) return own;
  }
  return nullptr;
}

std::string Resolve(const std::string& path) {
  if (!OwnName(path)) return path;
  static char out[names::kPathMax];
  return names::ResolveLast(path.c_str(), out, sizeof out) ? std::string(out) : path;
}

}  // namespace givenname
