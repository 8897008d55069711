// The rows of one table of the public licence files, read through one
// buffer from any byte stream (a file, an archive member).
//
// A line ends at a LF, or at a run of CRs with or without a LF after it, so
// that CR LF, CR CR LF and a lone CR each end one line. A row's text field
// may hold a line break, which puts the row on two lines: a line that does
// not begin with the table's code and '|' ("EN|") continues the row before
// it and is joined to it with one blank. Empty lines are no rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace uls {

// Reads up to `size` bytes into `buffer`: the count read, 0 at the end, -1
// on an error.
using ReadBytes = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

class RowReader {
 public:
  enum Result { kRow, kOverlong, kEnd, kError };

  // `code` is the table's two-letter code, "EN" for EN.dat.
  RowReader(ReadBytes read, std::string_view code);

  // The next row, valid until the next call. A row of kMaxRow bytes or
  // more, however many lines it spans, is passed over and reported as
  // kOverlong. kError when a read fails.
  Result Next(std::string_view& row);

  // Whether the row last returned was joined from more than one line.
  bool joined() const { return out_joined_; }

  // Bytes taken from the stream so far.
  std::uint64_t consumed() const { return consumed_; }

  // Lines taken so far, empty ones too: the line ends of any kind, and a
  // last line without one.
  std::uint64_t lines() const { return lines_; }

  static constexpr std::size_t kMaxRow = 1 << 20;

 private:
  enum Line { kText, kLong, kNone, kFailed };
  Line NextLine(std::string_view& line, bool& starts_row);
  bool Fill();
  bool StartsRow(const char* text, std::size_t size) const;

  ReadBytes read_;
  char code_[3];
  std::unique_ptr<char[]> buf_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  bool after_cr_ = false;  // the last line ended at a CR
  std::uint64_t consumed_ = 0;
  std::uint64_t lines_ = 0;

  // The row being gathered: its text, whether it is too long, whether it
  // was joined; and the row handed out last.
  std::string pending_;
  bool have_pending_ = false, pending_long_ = false, pending_joined_ = false;
  std::string out_;
  bool out_joined_ = false;
};

// Splits a row at '|' into `fields` (room for `room`). Returns the number
// of fields; those past `room` are only counted.
std::size_t SplitFields(std::string_view row, std::string_view* fields, std::size_t room);

}  // namespace uls
