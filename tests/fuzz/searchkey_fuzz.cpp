// The lookup program given any call word, on a disc whose record file holds
// no record: its output must be the banner and exactly the not-found line
// of the key that "%2.2s%c%-4s" makes of the upper-cased call, or the
// improper-format line, with status 0.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qlook/lookup.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int out_fd = -1;

std::string Run(const std::string& word, int& status) {
  std::string arg = word;
  char program[] = "qlook";
  char null_word[] = "null";
  char* argv[] = {program, arg.data(), null_word, nullptr};
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  status = QLook(3, argv);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  CloseText(Database);
  return fuzz::TakeOutput(out_fd);
}

// The line the call should give, from the rules alone.
std::string ExpectedLine(std::string call) {
  if (call.size() > LineMax) call.resize(LineMax);
  for (char& c : call) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  std::size_t p = 0;
  while (p < call.size() && !(call[p] >= '0' && call[p] <= '9')) ++p;
  if (p > 2) return "improper format! format is AANAAA";
  std::string prefix = call.substr(0, p);
  char digit = p < call.size() ? call[p] : '\0';
  std::string suffix = p < call.size() ? call.substr(p + 1) : "";
  char key[2 * LineMax];
  std::snprintf(key, sizeof key, "%2.2s%c%-4s", prefix.c_str(), digit, suffix.c_str());
  return "call: " + std::string(key) + " not found";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string banner = [] {
    fuzz::ScratchDir();
    mkdir("cdb0", 0755);
    FUZZ_CHECK(testsupport::WriteFile("cdb0/quorbit.129", ""));
    out_fd = memfd_create("qlook-out", MFD_CLOEXEC);
    int status;
    std::string out = Run("7", status);
    return out.substr(0, out.rfind("\r\n", out.size() - 3) + 2);
  }();

  // A command-line word ends at its first NUL.
  std::string word(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  int status = -1;
  std::string out = Run(word, status);
  std::string expected = banner + ExpectedLine(word) + "\r\n";
  FUZZ_CHECK(status == 0, std::to_string(status));
  FUZZ_CHECK(out == expected,
             "call " + fuzz::Escape(word) + "\n got " + fuzz::Escape(out) + "\nwant " + fuzz::Escape(expected));
  return 0;
}
