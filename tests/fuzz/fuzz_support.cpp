#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dos/writeall.h"

namespace fuzz {
namespace {

std::string scratch;

void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

const std::string& ScratchDir() {
  if (!scratch.empty()) return scratch;
  // tmpfs where there is one: the targets write a file or two per run.
  char tmpl[] = "/dev/shm/labrix-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) Fail("scratch folder");
  scratch = tmpl;
  std::atexit(RemoveScratch);
  return scratch;
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create", name);
  if (dos::WriteAll(fd, data, size) != size) Fail("write", name);
  close(fd);
}

void WriteFile(const std::string& name, const std::string& bytes) {
  WriteFile(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadFile(const std::string& name) {
  std::string bytes;
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

std::string TakeOutput(int fd) {
  std::string bytes;
  off_t end = lseek(fd, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(end));
  if (end > 0 && pread(fd, bytes.data(), bytes.size(), 0) != end) Fail("read output");
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) Fail("empty output");
  return bytes;
}

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n*** broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string Escape(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

}  // namespace fuzz
