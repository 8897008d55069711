// DOS files on POSIX: text files read and written by DOS rules, the size of
// a file of bytes, and erasing. Names are bound once and resolved at every
// open, create and erase, relative to the current directory of that moment
// and without regard to case. Every descriptor is close-on-exec.
//
// Text file rules. Reading: a line ends at CR, a LF right after it belongs to
// it, a LF alone is an ordinary character, 0x1A ends the data; a line read
// into a Text<N> keeps its first N characters and the rest of the line is
// skipped; at the end every further line reads as empty. Writing: every line
// ends with CR LF. Output to a disk file is held until Close (or until the
// buffer is full) and then handed over in ONE write: a six-line label block
// written between Append and Close reaches the disk whole or, on a short
// write, not at all (the file is cut back and the program ends with runtime
// error 101). A file bound with AssignPosixLines also ends a line at a lone
// LF; one bound with AssignNoLinks is never opened through a symbolic link.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "dos/boundedtext.h"
#include "dos/runtimeerror.h"

namespace dos {

struct TextFile {
  enum class Mode { kClosed, kInput, kOutput };
  static constexpr std::size_t kBufferSize = 8192;

  PathText name;
  Mode mode = Mode::kClosed;
  int fd = -1;
  off_t disk_end = 0;         // output: file length before the pending bytes
  bool ended = false;         // input: the physical end was read
  bool lf_ends_line = false;  // input: a lone LF ends a line too
  bool no_links = false;      // a symbolic link there fails every open
  std::size_t pos = 0;        // input: next byte in buf
  std::size_t len = 0;        // bytes held in buf
  unsigned char buf[kBufferSize];
};

// Binds `f` to `name`; nothing is opened.
void Assign(TextFile& f, const char* name);
// Binds `f` to `name` for a file that may have been written on POSIX: a lone
// LF ends a line as CR and CR LF do. Every other rule stays.
void AssignPosixLines(TextFile& f, const char* name);
// Binds `f` to `name` for a file that something else may replace meanwhile:
// a symbolic link there is never followed, and every open of it fails as
// one denied (5).
void AssignNoLinks(TextFile& f, const char* name);

// Checked opens, each returning 0 or the DOS error number (IOResult). A file
// still open is closed first. Only a regular file is a file: a directory, a
// FIFO or a device gives 2, as a missing file does, and no open waits.
int Reset(TextFile& f, const Where& where = Where::current());    // read from the start
int Rewrite(TextFile& f, const Where& where = Where::current());  // create anew, length 0
// Opens an existing file for writing at its end, after cutting it at the
// first 0x1A in its last 128 bytes.
int Append(TextFile& f, const Where& where = Where::current());

// Unchecked operations: a failure ends the program with a runtime error
// (103 when the file is not open in the needed direction).
// Reads one line, at most `cap` characters of it into `out`, skips the rest.
void ReadLine(TextFile& f, char* out, std::size_t cap, std::size_t& len, const Where& where);
template <std::size_t N>
void ReadLn(TextFile& f, Text<N>& line, const Where& where = Where::current()) {
  char data[N + 1];
  std::size_t len = 0;
  ReadLine(f, data, N, len, where);
  line.Assign(data, len);
}
// Reads and discards one line.
void ReadLn(TextFile& f, const Where& where = Where::current());
// True at the physical end or at a 0x1A.
bool Eof(TextFile& f, const Where& where = Where::current());

// Writes data[0..len) and CR LF.
void WriteLine(TextFile& f, const char* data, std::size_t len, const Where& where);
template <std::size_t N>
void WriteLn(TextFile& f, const Text<N>& line, const Where& where = Where::current()) {
  WriteLine(f, line.Data(), line.Length(), where);
}
void WriteLn(TextFile& f, const char* line, const Where& where = Where::current());
void WriteLn(TextFile& f, const Where& where = Where::current());  // an empty line

// Hands over pending output and closes.
void Close(TextFile& f, const Where& where = Where::current());

// Erases the file (checked): 0 or the DOS error number; a directory gives 2.
int Erase(TextFile& f);

// A file of bytes, used only for its size.
struct ByteFile {
  PathText name;
};
void Assign(ByteFile& f, const char* name);
// The length on disk from the file's metadata; 0 for a missing file or a
// directory. Never fails.
std::int64_t FileSize(const ByteFile& f);

}  // namespace dos
