// Opening the call database when its head holds any bytes: a head that is
// not a path file leaves the file itself open as the record file; a path
// file opens what it names or fails with its one message; nothing else is
// ever written. The label program's view of the disc names the same record
// file whenever the lookup program opened one.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dos/pathfile.h"
#include "qlook/lookup.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int out_fd = -1;
constexpr std::size_t kRecordFileSize = 3 * RecordSize;

// The head as the opening reads it: its first 129 bytes in text mode, cut at
// the first LF, then at the first CR (and, being text, at a NUL).
std::string Head(const std::string& bytes) {
  std::string raw = bytes.substr(0, LineMax);
  std::size_t eof = raw.find('\x1A');
  if (eof != std::string::npos) raw.resize(eof);
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}

std::string Cut(std::string s, char c) {
  std::size_t at = s.find(c);
  return at == std::string::npos ? s : s.substr(0, at);
}

// Paths that would leave the scratch folder are not tried: the run must not
// depend on, or touch, the host's own files and devices.
bool StaysInScratch(const std::string& target) {
  if (target.find("..") != std::string::npos) return false;
  return target[0] != '/' || target.rfind(fuzz::ScratchDir() + "/", 0) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    if (c == '\\') c = '/';
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    fuzz::ScratchDir();
    mkdir("cdb0", 0755);
    mkdir("rec", 0755);
    mkdir("folder", 0755);
    FUZZ_CHECK(testsupport::WriteFile("rec/calls.129", std::string(kRecordFileSize, ' ')));
    out_fd = memfd_create("qlook-out", MFD_CLOEXEC);
    return true;
  }();
  static_cast<void>(ready);

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = Head(bytes);
  const std::string head = Cut(Cut(Cut(text, '\0'), '\n'), '\r');
  // The second byte decides even where the line was cut before it.
  const bool path_file = text.size() >= 2 && (text[1] == ':' || text[0] == '/');
  std::string target;
  if (path_file) {
    if (text[0] == '/') {
      target = head;
    } else {
      // The path is the line without its drive: never a byte after the cut.
      std::size_t rest = head.size() < 2 ? head.size() : 2;
      while (rest < head.size() && (head[rest] == '/' || head[rest] == '\\')) ++rest;
      target = rest < head.size() ? head.substr(rest) : ".";
    }
    if (!StaysInScratch(target)) return -1;
  }

  FUZZ_CHECK(testsupport::WriteFile("cdb0/quorbit.129", std::string(reinterpret_cast<const char*>(data), size)));
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  const bool opened = OpenCallDatabase();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  const std::int64_t opened_size = Database.size;
  // The label program, reading the same head, knows the same record file.
  char record[4096];
  const bool known = pathfile::RecordFile(".", record, sizeof record);
  struct stat opened_st, known_st;
  const bool same = opened && known && fstat(Database.fd, &opened_st) == 0 && stat(record, &known_st) == 0 &&
                    opened_st.st_dev == known_st.st_dev && opened_st.st_ino == known_st.st_ino;
  CloseText(Database);
  const std::string out = fuzz::TakeOutput(out_fd);

  const std::string detail = "head " + fuzz::Escape(head) + " output " + fuzz::Escape(out);
  if (opened) {
    FUZZ_CHECK(out.empty(), detail);
    FUZZ_CHECK(same, detail + " record file " + (known ? record : "unknown"));
  } else {
    FUZZ_CHECK(path_file, detail);
    FUZZ_CHECK(out == "\r\n*** Could not open Quorbit file\r\n", detail);
  }
  if (!path_file) {
    FUZZ_CHECK(opened && opened_size == static_cast<std::int64_t>(size), detail);
  } else if (Lower(target) == "rec/calls.129") {
    FUZZ_CHECK(opened && opened_size == static_cast<std::int64_t>(kRecordFileSize), detail);
  } else if (Lower(target) == "folder" || Lower(target) == "missing.129") {
    FUZZ_CHECK(!opened, detail);
  }
  return 0;
}
