/*
 * Maps errno values to DOS error codes and ends the program with a runtime error report. The
 * report's address is computed from the source position of the call, so the same file name, line
 * and column give the same address in every build. RunError passes the text to the replaceable
 * report writer and to the exit text before it halts.
 */
#include "dos/runtimeerror.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/writeall.h"
#include "pc/pc.h"

namespace dos {
namespace {

void WriteToStdout(const char* text) { writeall::WriteAll(STDOUT_FILENO, text, std::strlen(text)); }

ReportWriter report_writer = WriteToStdout;

// FNV-1a: a fixed, build-independent hash.
std::uint32_t Hash(const char* s, std::uint32_t h = 2166136261u) {
  for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

// XORs the upper half into the lower, so all 32 bits count: 0x12345678 gives 0x444C.
std::uint16_t Fold(std::uint32_t h) { return static_cast<std::uint16_t>(h ^ (h >> 16)); }

// The base name only: the directory a source is built from differs by machine.
const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

}  // namespace

int DosError(int err, IoOp op) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kAccessDenied;
    case ENOSPC:
    case EFBIG:
      return kDiskWriteError;
    default:
      break;
  }
  // The operation decides only for errors not listed above: EIO gives kDiskReadError on a read,
  // kDiskWriteError on a write.
  switch (op) {
    case IoOp::kOpen:
      return kAccessDenied;
    case IoOp::kRead:
      return kDiskReadError;
    case IoOp::kWrite:
      break;
  }
  return kDiskWriteError;
}

CodeLocation LocationOf(const Where& where) {
  std::uint32_t place = where.line() * 256u + where.column();
  return {Fold(Hash(BaseName(where.file_name()))), Fold(place * 2654435761u)};
}

// Null restores standard output.
void SetReportWriter(ReportWriter writer) { report_writer = writer ? writer : WriteToStdout; }

void RunError(int code, const Where& where) {
  CodeLocation at = LocationOf(where);
  char report[64];
  std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.", code, at.segment, at.offset);
  char line[72];
  std::snprintf(line, sizeof line, "%s\r\n", report);
  report_writer(line);
  std::snprintf(line, sizeof line, "%s\n", report);
  pc::AddExitText(line);
  pc::Halt(code);
}

}  // namespace dos
