// Unchecked I/O errors: a failed file or device operation with no error path
// of its own ends the program with "Runtime error NNN at SSSS:OOOO." and the
// exit code NNN. The location is fixed for each place in the source (its
// file name and line and column), so it is the same on every run and build.
#pragma once

#include <cstdint>
#include <source_location>

namespace dos {

// The place of a call; every unchecked operation takes one as its last
// argument, defaulted to the caller's own place.
using Where = std::source_location;

// DOS error numbers these services report.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kInvalidDrive = 15;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;
constexpr int kDeviceWriteFault = 160;

// What failed, for numbering an errno that has no number of its own.
enum class IoOp { kOpen, kRead, kWrite };

// The DOS error number for `err`: 2 ENOENT, 3 ENOTDIR, 5 EACCES, EPERM,
// EROFS and EISDIR, 101 ENOSPC and EFBIG; otherwise 5 for an open, 100 for a
// read, 101 for a write.
int DosError(int err, IoOp op);

// Segment and offset shown for a place: the segment from the file's base
// name, the offset from line and column.
struct CodeLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};
CodeLocation LocationOf(const Where& where);

// Writes the report where the program's cursor stands. The label program
// installs its console output; until then it goes to standard output.
using ReportWriter = void (*)(const char* text);
void SetReportWriter(ReportWriter writer);

// Ends the program with runtime error `code` at `where`: the report and a
// line end go through the report writer and into the exit text, then the
// program halts with exit code `code`.
[[noreturn]] void RunError(int code, const Where& where = Where::current());

}  // namespace dos
