// The print record LABRIX.PRT beside a label file: one line per event that
// changed which labels the label file holds or which of them were handed to
// a printer, so that a later step trusts only labels known to be printed.
//
// A record line (DOS text rules: it ends with CR LF; appending first cuts the
// record at a 0x1A in its last 128 bytes), fields separated by one TAB:
//   TIME  erase   LBLNAME
//   TIME  search  LBLNAME  FIRST  COUNT  sample|real
//   TIME  print   LBLNAME  TARGET  N  SHA256
// TIME is UTC as YYYY-MM-DDTHH:MM:SSZ; LBLNAME the label file's name within
// its folder as it stands on disk; FIRST the number (from 1) of the first
// block a search appended and COUNT how many; TARGET the printer as the user
// named it; N the whole blocks handed over from the label file's start and
// SHA256 the digest of their bytes, 64 lower-case hex digits. In a name or a
// target a byte below 0x20, 0x7F and a TAB are written as '?'.
//
// A block is six lines of the label file by the DOS text rules (a line ends
// at CR, a LF right after it belongs to it, 0x1A ends the data, a last line
// without its end is a line); its bytes are exactly those of its six lines,
// their line ends included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The record's name, found in the label file's folder by the case rule.
inline constexpr char kPrintRecordName[] = "LABRIX.PRT";

enum class RecordKind { kErase, kSearch, kPrint };

struct PrintRecordLine {
  static constexpr std::size_t kNameMax = 255;     // a name within a folder
  static constexpr std::size_t kTargetMax = 4200;  // "pdf:" and a whole path
  static constexpr std::size_t kDigestLength = 64;

  RecordKind kind = RecordKind::kErase;
  std::int64_t time = 0;  // seconds since 1970-01-01T00:00:00Z
  char label_name[kNameMax + 1] = {};
  std::int64_t first = 0;               // search: the first block appended, from 1
  std::int64_t count = 0;               // search: the blocks appended
  bool sample = false;                  // search: the disc searched is the sample disc
  char target[kTargetMax + 1] = {};     // print
  std::int64_t blocks = 0;              // print: N
  char digest[kDigestLength + 1] = {};  // print: lower-case hex
};

// Sets a text field of a PrintRecordLine to `text`, cut to fit.
template <std::size_t N>
void SetField(char (&field)[N], const char* text) {
  std::size_t n = 0;
  for (; n + 1 < N && text[n] != '\0'; ++n) field[n] = text[n];
  field[n] = '\0';
}

// The longest line FormatRecordLine writes, without its line end.
inline constexpr std::size_t kRecordLineMax = 20 + 1 + 6 + 1 + PrintRecordLine::kNameMax + 1 +
                                              PrintRecordLine::kTargetMax + 1 + 20 + 1 + 20 + 1 +
                                              PrintRecordLine::kDigestLength;

// Writes `line` without its line end into out[0..cap), a name and a target
// with the bytes above written as '?' (cut at their maximum). Returns the
// length, or 0 when it does not fit, a number is out of range (FIRST below 1,
// a count below 0) or the time is outside the years 1970 to 9999.
std::size_t FormatRecordLine(const PrintRecordLine& line, char* out, std::size_t cap);

// Reads one line (without its line end) that FormatRecordLine could have
// written, and only such a line: false, `line` unspecified, for anything else
// (a damaged line is not trusted).
bool ParseRecordLine(const char* data, std::size_t len, PrintRecordLine& line);

// Appends `line` to the record beside the label file `label_file` (a path
// resolved by the case rule), its time now and its name the label file's as
// it stands on disk; the record is created when missing. The record must be
// a regular file of its own: not a symbolic link, and no other name of it
// (a hard link). The line reaches the record whole or not at all. Returns 0
// or the system's error number (ELOOP for a link, EINVAL for what is not a
// regular file).
int AppendRecordLine(const char* label_file, const PrintRecordLine& line);

// The next line of text[pos..len) by the DOS text rules: true with
// [start, end) its bytes without the line end, pos moved past the line end;
// false at the end of the data (the physical end or a 0x1A).
bool NextTextLine(const char* text, std::size_t len, std::size_t& pos, std::size_t& start, std::size_t& end);

struct BlockDigest {
  std::int64_t blocks = 0;  // whole blocks digested
  char hex[PrintRecordLine::kDigestLength + 1] = {};
};

// The whole blocks at the start of data[0..len), at most `max_blocks` of
// them (a negative number: all), and the SHA-256 of their bytes.
BlockDigest DigestBlocks(const unsigned char* data, std::size_t len, std::int64_t max_blocks);
// The same for the bytes of the file at `path` (a path resolved by the case
// rule; only a regular file). Returns 0 or the system's error number.
int DigestLabelFile(const char* path, std::int64_t max_blocks, BlockDigest& out);

}  // namespace dos
