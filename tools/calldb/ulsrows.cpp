#include "tools/calldb/ulsrows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace uls {

RowReader::RowReader(ReadBytes read, std::string_view code) : read_(std::move(read)), buf_(new char[kMaxRow]) {
  code_[0] = code.size() > 0 ? code[0] : '\0';
  code_[1] = code.size() > 1 ? code[1] : '\0';
  code_[2] = '|';
}

bool RowReader::StartsRow(const char* text, std::size_t size) const {
  return size >= 3 && std::memcmp(text, code_, 3) == 0;
}

bool RowReader::Fill() {
  std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  const std::ptrdiff_t n = read_(buf_.get() + end_, kMaxRow - end_);
  if (n < 0) return false;
  if (n == 0) eof_ = true;
  end_ += static_cast<std::size_t>(n);
  return true;
}

// The next line without its end. The rest of a line end that began with a
// CR (more CRs, a LF) is taken off at the start of the next call, so that a
// line end split between two reads is still one.
RowReader::Line RowReader::NextLine(std::string_view& line, bool& starts_row) {
  while (after_cr_) {
    if (begin_ == end_) {
      if (eof_) break;
      if (!Fill()) return kFailed;
      continue;
    }
    const char c = buf_[begin_];
    if (c != '\r' && c != '\n') break;
    ++begin_;
    ++consumed_;
    if (c == '\n') break;
  }
  after_cr_ = false;
  bool overlong = false;
  std::size_t scanned = 0;  // bytes of the line already searched for its end
  while (true) {
    const char* start = buf_.get() + begin_;
    const char* end = buf_.get() + end_;
    const char* p = start + scanned;
    while (p < end && *p != '\n' && *p != '\r') ++p;
    if (p < end || eof_) {
      const std::size_t length = static_cast<std::size_t>(p - start);
      if (length == 0 && p == end && !overlong) return kNone;
      line = std::string_view(start, length);
      const bool ended = p < end;
      ++lines_;
      after_cr_ = ended && *p == '\r';
      begin_ += length + (ended ? 1 : 0);
      consumed_ += length + (ended ? 1 : 0);
      if (overlong) return kLong;
      starts_row = StartsRow(start, length);
      return kText;
    }
    if (begin_ == 0 && end_ == kMaxRow) {  // no line end in a full buffer
      if (!overlong) starts_row = StartsRow(start, end_);
      overlong = true;
      consumed_ += end_;
      begin_ = end_ = 0;
    }
    scanned = end_ - begin_;
    if (!Fill()) return kFailed;
  }
}

RowReader::Result RowReader::Next(std::string_view& row) {
  // Hands out the row gathered so far; false when there is none.
  auto take = [&](Result& result) {
    if (!have_pending_) return false;
    out_.swap(pending_);
    out_joined_ = pending_joined_;
    result = pending_long_ ? kOverlong : kRow;
    row = out_;
    have_pending_ = false;
    return true;
  };
  while (true) {
    std::string_view line;
    bool starts = false;
    const Line got = NextLine(line, starts);
    Result result = kEnd;
    if (got == kFailed) return kError;
    if (got == kNone) {
      take(result);
      return result;
    }
    if (got == kText && line.empty()) continue;
    if (starts || !have_pending_) {
      const bool had = take(result);
      pending_.assign(line.data(), got == kLong ? 0 : line.size());
      pending_long_ = got == kLong;
      pending_joined_ = false;
      have_pending_ = true;
      if (had) return result;
      continue;
    }
    pending_joined_ = true;
    if (pending_long_) continue;
    if (got == kLong || pending_.size() + 1 + line.size() >= kMaxRow) {
      pending_long_ = true;
      pending_.clear();
      continue;
    }
    pending_ += ' ';
    pending_.append(line.data(), line.size());
  }
}

std::size_t SplitFields(std::string_view row, std::string_view* fields, std::size_t room) {
  // Fields are short: a plain scan beats a search per field.
  const char* p = row.data();
  const char* const end = p + row.size();
  const char* start = p;
  std::size_t n = 0;
  for (; p < end && n < room; ++p) {
    if (*p != '|') continue;
    fields[n++] = std::string_view(start, static_cast<std::size_t>(p - start));
    start = p + 1;
  }
  if (n < room) {
    fields[n] = std::string_view(start, static_cast<std::size_t>(end - start));
    return n + 1;
  }
  // The rest only counted.
  return n + 1 + static_cast<std::size_t>(std::count(p, end, '|'));
}

}  // namespace uls
