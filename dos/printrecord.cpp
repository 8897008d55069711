/*
 * Formats, parses and appends the lines of a tab-separated record kept in the label file's folder,
 * and hashes the whole six-line blocks at the start of label data. AppendRecordLine stamps an
 * entry with the time and the label file's name, has FormatRecordLine turn it into text, then
 * locks and extends the record. ParseRecordLine reads such a line back field by field, so the two
 * must change together. DigestBlocks and DigestLabelFile feed one BlockScan from memory or from a
 * file, so equal bytes and limits give the same count and SHA-256.
 */
#include "dos/printrecord.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dos/ascii.h"
#include "dos/endofdata.h"
#include "dos/names.h"
#include "host/writeall.h"

namespace dos {
namespace {

constexpr char kTab = '\t';
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr int kLinesPerBlock = 6;
constexpr std::size_t kTimeLength = 20;  // YYYY-MM-DDTHH:MM:SSZ
// Eighteen nines stay below the int64 maximum of about 9.2e18, so Reader::Number can build the
// value without an overflow check. Counts holds the writer to the same bound.
constexpr int kMaxDigits = 18;           // a count that always fits

// Both the formatter and the parser take the words from here, so a changed word also makes lines
// already in a record unreadable.
const char* KindWord(RecordKind kind) {
  switch (kind) {
    case RecordKind::kErase:
      return "erase";
    case RecordKind::kSearch:
      return "search";
    case RecordKind::kPrint:
      return "print";
  }
  return "";
}

// Control bytes include TAB, CR, LF and 0x1A, which would split a field or a line or end the data
// early. Bytes from 0x80 up pass unchanged.
bool Unsafe(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Days from 1970-01-01 to the date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so the leap day falls at its end and needs no special case.
  // For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be known to be 1 to 12, since it indexes the table.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

constexpr std::int64_t kFirstTime = 0;           // 1970-01-01T00:00:00Z
// Exclusive: from the year 10000 on, the time would no longer fit its fixed 20 characters.
constexpr std::int64_t kEndTime = 253402300800;  // 10000-01-01T00:00:00Z

// A text written into a field: unsafe bytes and TAB as '?', at most `max`.
class Writer {
 public:
  Writer(char* out, std::size_t cap) : out_(out), cap_(cap) {}
  // A piece goes in whole or not at all. One that does not fit clears ok_ for good, so Length
  // gives 0 even if a later, shorter piece still fits, and a line with a gap is never taken as
  // good.
  void Put(const char* s, std::size_t n) {
    if (len_ + n > cap_) {
      ok_ = false;
      return;
    }
    std::memcpy(out_ + len_, s, n);
    len_ += n;
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  // Puts the separating TAB first, so the line's first field is written with Put instead. A longer
  // text is cut at `max` bytes without an error.
  void Field(const char* s, std::size_t max) {
    Put(&kTab, 1);
    for (std::size_t i = 0; s[i] != '\0' && i < max; ++i) {
      const char c = Unsafe(static_cast<unsigned char>(s[i])) ? '?' : s[i];
      Put(&c, 1);
    }
  }
  void Number(std::int64_t n) {
    char digits[24];
    const int k = std::snprintf(digits, sizeof digits, "\t%lld", static_cast<long long>(n));
    Put(digits, static_cast<std::size_t>(k));
  }
  std::size_t Length() const { return ok_ ? len_ : 0; }

 private:
  char* out_;
  std::size_t cap_;
  std::size_t len_ = 0;
  bool ok_ = true;
};

bool Counts(std::int64_t n) { return n >= 0 && n < 1'000'000'000'000'000'000; }

// The fields of a line being read, one after another.
class Reader {
 public:
  Reader(const char* data, std::size_t len) : data_(data), len_(len) {}
  // The next field: true with [start, start + n), none of its bytes unsafe.
  bool Next(const char*& start, std::size_t& n) {
    // pos_ equal to len_ still yields one empty field, the one after a closing TAB; only pos_
    // beyond len_ means that the last field was taken. So "a" followed by a TAB has two fields,
    // and AtEnd is false after the first.
    if (pos_ > len_) return false;
    start = data_ + pos_;
    n = 0;
    while (pos_ + n < len_ && data_[pos_ + n] != kTab) {
      if (Unsafe(static_cast<unsigned char>(data_[pos_ + n]))) return false;
      ++n;
    }
    pos_ += n + 1;  // past the TAB, or past the end after the last field
    return true;
  }
  // `out` needs max + 1 bytes for the terminator. An empty field is refused, as the formatter
  // writes no empty name or target.
  bool Text(char* out, std::size_t max) {
    const char* s;
    std::size_t n;
    if (!Next(s, n) || n == 0 || n > max) return false;
    std::memcpy(out, s, n);
    out[n] = '\0';
    return true;
  }
  bool Word(const char* word) {
    const char* s;
    std::size_t n;
    return Next(s, n) && n == std::strlen(word) && std::memcmp(s, word, n) == 0;
  }
  // A count written as FormatRecordLine writes it: no sign, no leading zero.
  bool Number(std::int64_t& value) {
    const char* s;
    std::size_t n;
    if (!Next(s, n) || n == 0 || n > kMaxDigits || (n > 1 && s[0] == '0')) return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      value = value * 10 + (s[i] - '0');
    }
    return true;
  }
  bool AtEnd() const { return pos_ > len_; }

 private:
  const char* data_;
  std::size_t len_;
  std::size_t pos_ = 0;
};

bool Digits(const char* s, int n, int& value) {
  value = 0;
  for (int i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

bool ParseTime(const char* s, std::size_t n, std::int64_t& time) {
  // The length is tested first, so the fixed positions after it are within the field.
  if (n != kTimeLength || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z') {
    return false;
  }
  int y, mo, d, h, mi, se;
  if (!Digits(s, 4, y) || !Digits(s + 5, 2, mo) || !Digits(s + 8, 2, d) || !Digits(s + 11, 2, h) ||
      !Digits(s + 14, 2, mi) || !Digits(s + 17, 2, se)) {
    return false;
  }
  // The month is checked before DaysInMonth uses it. A leap second written as 60 is refused.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 59) {
    return false;
  }
  time = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + se;
  return true;
}

bool IsLowerHex(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!(ascii::IsDigit(s[i]) || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  }
  return true;
}

// Finds where the whole blocks at the start of a byte stream end, fed a
// piece at a time.
class BlockScan {
 public:
  explicit BlockScan(std::int64_t max_blocks) : max_(max_blocks) {}
  // May be called with pieces of any size: a CR at the end of one piece is remembered in after_cr_
  // and settled by the first byte of the next.
  void Feed(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n && !done_; ++i, ++pos_) Byte(p[i]);
  }
  // The end of the data.
  void Finish() {
    // A last line without a line end still counts, so five ended lines and an unended sixth make a
    // block that ends at the last byte.
    if (!done_ && (after_cr_ || line_open_)) LineEnds(pos_);
    done_ = true;
  }
  bool Done() const { return done_; }
  std::int64_t Blocks() const { return blocks_; }
  std::uint64_t End() const { return end_; }

 private:
  void Byte(unsigned char c) {
    // A CR ends its line only when the next byte is known, since an LF right after it belongs to
    // the same line end and so to the block's bytes. A CR alone ends a line too; an LF alone is
    // ordinary content.
    if (after_cr_) {
      after_cr_ = false;
      if (c == kLf) {
        LineEnds(pos_ + 1);
        return;
      }
      LineEnds(pos_);
      // The line just ended may have filled the last wanted block; the current byte then lies
      // outside it and must not be looked at.
      if (done_) return;
    }
    if (c == kEndOfData) {
      // pos_ still stands on the end mark here, so the mark is never part of a block.
      Finish();
    } else if (c == kCr) {
      after_cr_ = true;
      line_open_ = false;
    } else {
      line_open_ = true;
    }
  }
  void LineEnds(std::uint64_t at) {
    line_open_ = false;
    if (++lines_ % kLinesPerBlock != 0) return;
    ++blocks_;
    end_ = at;
    // Tested after the increment, so a limit of 0 would never match; the callers feed nothing in
    // that case. A negative limit never matches either and means no limit.
    if (blocks_ == max_) done_ = true;
  }

  std::int64_t max_;
  std::int64_t lines_ = 0;
  std::int64_t blocks_ = 0;
  std::uint64_t pos_ = 0;
  std::uint64_t end_ = 0;
  bool after_cr_ = false;
  bool line_open_ = false;
  bool done_ = false;
};

void Hex(const sha256_ctx& ctx, char* hex) {
  // sha256_digest resets the context it is given, so it works on a copy and the caller's context
  // stays as it was. `hex` needs 65 bytes.
  sha256_ctx copy = ctx;
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&copy, SHA256_DIGEST_SIZE, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < SHA256_DIGEST_SIZE; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  hex[2 * SHA256_DIGEST_SIZE] = '\0';
}

// Opens a regular file by its resolved name, never waiting: the descriptor,
// or -1 with errno set.
int OpenRegular(const char* path, int flags) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a peer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. The type is checked on the open descriptor, so the name
  // cannot come to mean another file between check and use.
  const int fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  close(fd);
  // Set after close, which may change errno itself.
  errno = EINVAL;
  return -1;
}

// The record's path beside the label file, and the label file's name as it
// stands on disk; false when a path does not fit.
bool RecordPaths(const char* label_file, char* record, const char*& label_name, char* label) {
  // label_name will point into `label`, so the caller owns that buffer and must keep it as long as
  // the name is used.
  if (!names::Resolve(label_file, label, names::kPathMax)) return false;
  const char* slash = std::strrchr(label, '/');
  label_name = slash ? slash + 1 : label;
  const std::size_t folder = static_cast<std::size_t>(label_name - label);
  char wanted[names::kPathMax];
  // sizeof counts the terminating NUL as well, so the joined path fits with its end.
  if (folder + sizeof kPrintRecordName > sizeof wanted) return false;
  std::memcpy(wanted, label, folder);
  std::memcpy(wanted + folder, kPrintRecordName, sizeof kPrintRecordName);
  return names::Resolve(wanted, record, names::kPathMax);
}

// Cuts the record at the first 0x1A in its last 128 bytes, then writes the
// line at its end in one write; a short write is cut back.
int AppendBytes(int fd, const char* bytes, std::size_t n) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  off_t size = st.st_size;
  if (!CutAtEndOfData(fd, size)) return errno;
  if (lseek(fd, size, SEEK_SET) != size) return errno;
  // Cleared so that a short write that sets no errno can be told apart; it is then reported as
  // ENOSPC.
  errno = 0;
  if (writeall::WriteAll(fd, bytes, n) == n) return 0;
  // Saved before ftruncate can overwrite errno.
  const int error = errno != 0 ? errno : ENOSPC;
  if (ftruncate(fd, size) != 0) return error;
  return error;
}

}  // namespace

// Returns the length without a line end, or 0 when a value is out of range, a required text is
// empty or the buffer is too small. An erase of A.LBL at time 0 gives 1970-01-01T00:00:00Z, TAB,
// erase, TAB, A.LBL: 32 bytes.
std::size_t FormatRecordLine(const PrintRecordLine& line, char* out, std::size_t cap) {
  if (line.time < kFirstTime || line.time >= kEndTime || line.label_name[0] == '\0') return 0;
  const std::time_t t = static_cast<std::time_t>(line.time);
  std::tm tm;
  if (gmtime_r(&t, &tm) == nullptr) return 0;
  char when[kTimeLength + 1];
  if (std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm) != kTimeLength) return 0;
  Writer w{out, cap};
  w.Put(when);
  w.Put(&kTab, 1);
  w.Put(KindWord(line.kind));
  w.Field(line.label_name, PrintRecordLine::kNameMax);
  switch (line.kind) {
    case RecordKind::kErase:
      break;
    case RecordKind::kSearch:
      if (line.first < 1 || !Counts(line.first) || !Counts(line.count)) return 0;
      w.Number(line.first);
      w.Number(line.count);
      w.Put(line.sample ? "\tsample" : "\treal");
      break;
    case RecordKind::kPrint:
      if (line.target[0] == '\0' || !Counts(line.blocks) ||
          std::strlen(line.digest) != PrintRecordLine::kDigestLength ||
          !IsLowerHex(line.digest, PrintRecordLine::kDigestLength)) {
        return 0;
      }
      w.Field(line.target, PrintRecordLine::kTargetMax);
      w.Number(line.blocks);
      w.Put(&kTab, 1);
      w.Put(line.digest);
      break;
  }
  return w.Length();
}

// Takes one line without its CR LF, as a control byte in a field is refused. On false, `line` may
// be partly filled; on true, fields that belong to other kinds keep what the caller had in them.
bool ParseRecordLine(const char* data, std::size_t len, PrintRecordLine& line) {
  Reader r{data, len};
  const char* s;
  std::size_t n;
  if (!r.Next(s, n) || !ParseTime(s, n, line.time)) return false;
  if (!r.Next(s, n)) return false;
  const RecordKind kinds[] = {RecordKind::kErase, RecordKind::kSearch, RecordKind::kPrint};
  bool known = false;
  for (const RecordKind kind : kinds) {
    if (n == std::strlen(KindWord(kind)) && std::memcmp(s, KindWord(kind), n) == 0) {
      line.kind = kind;
      known = true;
    }
  }
  if (!known || !r.Text(line.label_name, PrintRecordLine::kNameMax)) return false;
  switch (line.kind) {
    case RecordKind::kErase:
      break;
    case RecordKind::kSearch:
      if (!r.Number(line.first) || line.first < 1 || !r.Number(line.count) || !r.Next(s, n)) return false;
      if (n == 6 && std::memcmp(s, "sample", 6) == 0) {
        line.sample = true;
      } else if (n == 4 && std::memcmp(s, "real", 4) == 0) {
        line.sample = false;
      } else {
        return false;
      }
      break;
    case RecordKind::kPrint:
      if (!r.Text(line.target, PrintRecordLine::kTargetMax) || !r.Number(line.blocks) || !r.Next(s, n) ||
          n != PrintRecordLine::kDigestLength || !IsLowerHex(s, n)) {
        return false;
      }
      std::memcpy(line.digest, s, n);
      line.digest[n] = '\0';
      break;
  }
  // Refuses a line with more fields than its kind has, a closing TAB included.
  return r.AtEnd();
}

int AppendRecordLine(const char* label_file, const PrintRecordLine& line) {
  char label[names::kPathMax], record[names::kPathMax];
  const char* label_name = nullptr;
  if (!RecordPaths(label_file, record, label_name, label)) return ENAMETOOLONG;
  // The caller's time and label name are replaced in this copy, so only the other fields of `line`
  // matter.
  PrintRecordLine stamped = line;
  stamped.time = static_cast<std::int64_t>(std::time(nullptr));
  SetField(stamped.label_name, label_name);
  // The two extra bytes hold the CR LF, which FormatRecordLine's limit leaves out.
  char text[kRecordLineMax + 2];
  std::size_t n = FormatRecordLine(stamped, text, kRecordLineMax);
  if (n == 0) return EINVAL;
  text[n++] = '\r';
  text[n++] = '\n';

  // Read access is needed to look for the end mark in the record's tail. O_NOFOLLOW makes a
  // symbolic link in the last part of the path fail.
  const int fd = OpenRegular(record, O_RDWR | O_CREAT | O_NOFOLLOW);
  if (fd < 0) return errno;
  // A record with another name (a hard link) is another file's: never written through.
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : st.st_nlink > 1 ? EMLINK : 0;
  // Held from before the size is read until close, so two programs that append through here cannot
  // write at the same offset. The call waits for another holder.
  if (error == 0 && flock(fd, LOCK_EX) != 0) error = errno;
  if (error == 0) error = AppendBytes(fd, text, n);
  // An earlier error takes precedence over one from close. EINTR is not counted, as the line has
  // already been written.
  if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

// Gives the line as [start, end) without its line end and moves pos to the next one. For AB, CR,
// LF, C the first call gives 0 to 2 with pos 4, the second 4 to 5, the third false. At an end mark
// pos stays there, so further calls also return false.
bool NextTextLine(const char* text, std::size_t len, std::size_t& pos, std::size_t& start, std::size_t& end) {
  if (pos >= len || static_cast<unsigned char>(text[pos]) == kEndOfData) return false;
  start = pos;
  while (pos < len && static_cast<unsigned char>(text[pos]) != kEndOfData) {
    if (static_cast<unsigned char>(text[pos]) == kCr) {
      end = pos++;
      if (pos < len && static_cast<unsigned char>(text[pos]) == kLf) ++pos;
      return true;
    }
    ++pos;
  }
  end = pos;
  return true;
}

BlockDigest DigestBlocks(const unsigned char* data, std::size_t len, std::int64_t max_blocks) {
  BlockScan scan{max_blocks};
  if (max_blocks != 0) scan.Feed(data, len);
  scan.Finish();
  sha256_ctx ctx;
  sha256_init(&ctx);
  // With no whole block End is 0, and the result is the digest of empty input with a count of 0.
  sha256_update(&ctx, static_cast<std::size_t>(scan.End()), data);
  BlockDigest out;
  out.blocks = scan.Blocks();
  Hex(ctx, out.hex);
  return out;
}

// Returns 0 or an errno value; `out` is written only on success.
int DigestLabelFile(const char* path, std::int64_t max_blocks, BlockDigest& out) {
  char resolved[names::kPathMax];
  if (!names::Resolve(path, resolved, sizeof resolved)) return ENAMETOOLONG;
  const int fd = OpenRegular(resolved, O_RDONLY);
  if (fd < 0) return errno;
  // Two passes over the file, which its program keeps locked: where the
  // blocks end, then the digest of the bytes before that.
  unsigned char buf[8192];
  BlockScan scan{max_blocks};
  int error = 0;
  while (!scan.Done() && max_blocks != 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    scan.Feed(buf, static_cast<std::size_t>(n));
  }
  scan.Finish();
  sha256_ctx ctx;
  sha256_init(&ctx);
  for (std::uint64_t at = 0; error == 0 && at < scan.End();) {
    const std::uint64_t want = scan.End() - at < sizeof buf ? scan.End() - at : sizeof buf;
    // pread takes its own offset, so the position left by the first pass does not matter. For
    // 20000 bytes the pieces are 8192, 8192 and 3616.
    const ssize_t n = pread(fd, buf, static_cast<std::size_t>(want), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;  // cut short meanwhile
    if (n <= 0) break;
    sha256_update(&ctx, static_cast<std::size_t>(n), buf);
    at += static_cast<std::uint64_t>(n);
  }
  close(fd);
  if (error != 0) return error;
  out.blocks = scan.Blocks();
  Hex(ctx, out.hex);
  return 0;
}

}  // namespace dos
