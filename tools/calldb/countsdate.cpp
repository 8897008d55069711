/*
 * Pulls two facts out of a loosely written counts text: a creation date and the line count of a
 * named table. CountsDate and StatedLines each walk the text line by line, shrinking their own
 * view of it. For the date, a line that mentions creation is cut into tokens, and DateAt is tried
 * at each token from the left until one yields a real calendar day. Zero stands for no date at
 * every level, so Valid can reject a date and the search simply moves on.
 */
#include "tools/calldb/countsdate.h"

#include <cstdio>
#include <vector>

#include "dos/ascii.h"

namespace uls {
namespace {

// A line cut into runs of digits, runs of letters and single other bytes.
struct Token {
  enum Kind { kNumber, kWord, kOther } kind;
  std::string_view text;
};

// Every byte lands in exactly one token, so 06/02/2024 gives five: 06, /, 02, / and 2024. The
// tokens are views into `line` and last no longer than its text.
std::vector<Token> Tokens(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t j = i + 1;
    Token::Kind kind = Token::kOther;
    if (ascii::IsDigit(line[i])) {
      kind = Token::kNumber;
      while (j < line.size() && ascii::IsDigit(line[j])) ++j;
    } else if (ascii::IsLetter(line[i])) {
      kind = Token::kWord;
      while (j < line.size() && ascii::IsLetter(line[j])) ++j;
    }
    tokens.push_back({kind, line.substr(i, j - i)});
    i = j;
  }
  return tokens;
}

// Folds only `a`, so `upper` must be in capitals already.
bool EqualUpper(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii::Upper(a[i]) != upper[i]) return false;
  }
  return true;
}

bool SameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii::Upper(a[i]) != ascii::Upper(b[i])) return false;
  }
  return true;
}

// 1 to 12 for a month's name, its first three letters or SEPT; else 0.
int MonthOfName(std::string_view word) {
  static const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                        "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
  for (int m = 0; m < 12; ++m) {
    const std::string_view name = kMonths[m];
    if (EqualUpper(word, name) || EqualUpper(word, name.substr(0, 3))) return m + 1;
  }
  return EqualUpper(word, "SEPT") ? 9 : 0;
}

// The value of a number token of `min` to `max` digits, else -1.
int Number(const Token& t, std::size_t min, std::size_t max) {
  // The callers ask for at most four digits, which keeps the sum far inside an int.
  if (t.kind != Token::kNumber || t.text.size() < min || t.text.size() > max) return -1;
  int v = 0;
  for (char c : t.text) v = v * 10 + (c - '0');
  return v;
}

// Packs the date as yyyymmdd, or gives 0. A missing part arrives from Number as -1 and fails the
// range test, so DateAt need not check each part. 29 February passes in 2000 but not in 1900, a
// century year not divisible by 400.
std::uint32_t Valid(int year, int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays.
  if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return 0;
  return static_cast<std::uint32_t>(year * 10000 + month * 100 + day);
}

bool Is(const std::vector<Token>& t, std::size_t i, char c) {
  return i < t.size() && t[i].kind == Token::kOther && t[i].text[0] == c;
}

// Skips blanks, commas and dots from `i`; the next other token's index.
std::size_t SkipSeparators(const std::vector<Token>& t, std::size_t i) {
  while (i < t.size() && (Is(t, i, ' ') || Is(t, i, ',') || Is(t, i, '.') || Is(t, i, '-'))) ++i;
  return i;
}

// The date whose first token is t[i], or 0.
std::uint32_t DateAt(const std::vector<Token>& t, std::size_t i) {
  // Past the last token this gives -1, so a date broken off by the end of the line is refused.
  auto at = [&](std::size_t k, std::size_t min, std::size_t max) { return k < t.size() ? Number(t[k], min, max) : -1; };
  if (Is(t, i + 1, '/') && Is(t, i + 3, '/')) {  // 06/02/2024
    return Valid(at(i + 4, 4, 4), at(i, 1, 2), at(i + 2, 1, 2));
  }
  // The four-digit test lets 02-JUN-2024, which has dashes in the same places, go on to the
  // day-first form below.
  if (Is(t, i + 1, '-') && Is(t, i + 3, '-') && at(i, 4, 4) >= 0) {  // 2024-06-02
    return Valid(at(i, 4, 4), at(i + 2, 1, 2), at(i + 4, 1, 2));
  }
  if (t[i].kind == Token::kWord) {  // Jun 2 [anything] 2024
    const int month = MonthOfName(t[i].text);
    const std::size_t d = SkipSeparators(t, i + 1);
    const int day = at(d, 1, 2);
    if (month == 0 || day < 0) return 0;
    // Steps over the time and zone: in Jun 2 05:08:24 EDT 2024 no number before the year has four
    // digits.
    for (std::size_t y = d + 1; y < t.size(); ++y) {
      if (at(y, 4, 4) >= 0) return Valid(at(y, 4, 4), month, day);
    }
    return 0;
  }
  const int day = at(i, 1, 2);  // 2 Jun 2024
  const std::size_t m = SkipSeparators(t, i + 1);
  if (day < 0 || m >= t.size() || t[m].kind != Token::kWord) return 0;
  const int month = MonthOfName(t[m].text);
  const std::size_t y = SkipSeparators(t, m + 1);
  return month == 0 ? 0 : Valid(at(y, 4, 4), month, day);
}

bool NamesCreation(std::string_view line) {
  for (std::size_t i = 0; i + 5 <= line.size(); ++i) {
    if (EqualUpper(line.substr(i, 5), "CREAT")) return true;
  }
  return false;
}

}  // namespace

std::uint32_t CountsDate(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // CR LF leaves an empty line between its two bytes, which is passed over here too.
    if (!NamesCreation(line)) continue;
    const std::vector<Token> tokens = Tokens(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (const std::uint32_t date = DateAt(tokens, i)) return date;
    }
  }
  return 0;
}

// Writes `lines` only when a line matches; on false the caller's value is untouched.
bool StatedLines(std::string_view text, std::string_view name, std::uint64_t& lines) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view words[2];
    std::size_t n = 0;
    // Counts on to a third word without storing it, so that a longer line ends with n at 3 and is
    // refused.
    while (n <= 2) {
      while (!line.empty() && blank(line.front())) line.remove_prefix(1);
      if (line.empty()) break;
      std::size_t w = 0;
      while (w < line.size() && !blank(line[w])) ++w;
      if (n < 2) words[n] = line.substr(0, w);
      ++n;
      line.remove_prefix(w);
    }
    if (n != 2) continue;
    std::string_view path = words[1];
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const std::string_view number = words[0];
    // Eighteen digits always fit in 64 bits, so the sum below cannot overflow.
    if (number.size() > 18 || !SameButCase(path, name)) continue;
    if (number.find_first_not_of("0123456789") != std::string_view::npos) continue;
    lines = 0;
    for (char c : number) lines = lines * 10 + static_cast<std::uint64_t>(c - '0');
    return true;
  }
  return false;
}

// For 20240602 the parts are 2024, then 202406 % 100 = 6, then 2, padded to 2024-06-02.
std::string ShowDate(std::uint32_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", date / 10000, date / 100 % 100, date % 100);
  return text;
}

}  // namespace uls
