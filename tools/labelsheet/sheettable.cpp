/*
 * Turns the text of a sheet table, one sheet a line, into geometry in points and answers questions
 * about it. Parse cuts the text into lines and fields, and ParseSheet converts the fields through
 * small parsers that work on spans of the caller's text. A sheet enters the table only after its
 * fields and its fit on the page have passed, so Cell, FillsPage and SetLength can work on its
 * figures without testing them again. Errors travel up as fixed messages, to which Parse adds the
 * line number.
 */
#include "tools/labelsheet/sheettable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sheets {

namespace {

// Points are 1/72 inch: letter is 8.5 by 11 inches, and A4's 210 by 297 mm come to about 595.28 by
// 841.89.
constexpr double kLetterW = 612, kLetterH = 792;
constexpr double kA4W = 210 * 72 / 25.4, kA4H = 297 * 72 / 25.4;
// 50 inches a side: a preview of it is still a sane image.
constexpr double kMaxPage = 3600;
// Room for the rounding of published figures.
constexpr double kSlack = 0.01;
// In order: name, page, label, cells, pitch, left, top. ParseSheet reads them by these positions.
constexpr int kFields = 7;

// A piece of somebody else's text, neither owned nor ended by a zero, so string functions that
// look for a terminator must not be used on it.
struct Span {
  const char* p;
  std::size_t n;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
  }
  // The loop ends with the shorter name; the two are equal only if both ended there, so "a4" does
  // not match "a4x".
  return *a == *b;
}

// `word` must be in lower case, as only the span's letters are folded.
bool Is(Span s, const char* word) {
  const std::size_t n = std::strlen(word);
  if (s.n != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (Lower(s.p[i]) != word[i]) return false;
  }
  return true;
}

// A decimal or a fraction of two decimals (3/16).
bool ParseNumber(Span s, double& value) {
  // "3/16" gives 0.1875. A second slash ends up in the denominator, where ParseDecimal refuses it,
  // and a zero denominator is refused before the division.
  const char* slash = static_cast<const char*>(std::memchr(s.p, '/', s.n));
  if (!slash) return ParseDecimal(s.p, s.n, value);
  double num, den;
  if (!ParseDecimal(s.p, static_cast<std::size_t>(slash - s.p), num)) return false;
  if (!ParseDecimal(slash + 1, s.n - static_cast<std::size_t>(slash - s.p) - 1, den)) return false;
  if (den <= 0) return false;
  value = num / den;
  return true;
}

// Splits off the unit at the end of a length or size, returning points per unit.
double TakeUnit(Span& s, char* unit) {
  // Returns 0 and leaves the span alone when no known unit ends it. Otherwise the two letters are
  // cut off, so "0.5in" becomes "0.5" with 72. `unit`, if given, needs room for three characters.
  if (s.n < 2) return 0;
  const Span tail{s.p + s.n - 2, 2};
  double scale = 0;
  if (Is(tail, "in")) scale = 72;
  if (Is(tail, "mm")) scale = 72 / 25.4;
  if (Is(tail, "pt")) scale = 1;
  if (scale == 0) return 0;
  if (unit) {
    unit[0] = Lower(tail.p[0]);
    unit[1] = Lower(tail.p[1]);
    unit[2] = '\0';
  }
  s.n -= 2;
  return scale;
}

// "WxH" in the unit's own figures.
bool ParsePair(Span s, double& a, double& b) {
  const char* x = static_cast<const char*>(std::memchr(s.p, 'x', s.n));
  if (!x) return false;
  const std::size_t first = static_cast<std::size_t>(x - s.p);
  return ParseNumber(Span{s.p, first}, a) && ParseNumber(Span{x + 1, s.n - first - 1}, b);
}

// "2.625x1in": width and height in points, and in the unit as written. A
// width of * (a continuous roll's length) sets `any` and stands for
// kDefaultLength.
bool ParseSize(Span s, double& w, double& h, bool& any, double* own_w = nullptr, double* own_h = nullptr,
               char* unit = nullptr) {
  // The unit stands once, at the end, and counts for both figures: "2.625x1in" becomes 189 by 72
  // points.
  const double scale = TakeUnit(s, unit);
  if (scale == 0) return false;
  any = s.n > 2 && s.p[0] == '*' && s.p[1] == 'x';
  if (any) {
    if (!ParseNumber(Span{s.p + 2, s.n - 2}, h)) return false;
    // Divided by the scale because the width is multiplied by it again below. For "*x62mm" that
    // makes the written width 100 and the width in points kDefaultLength.
    w = kDefaultLength / scale;
  } else if (!ParsePair(s, w, h)) {
    return false;
  }
  // Taken before the scaling, while the figures are still in the unit as written.
  if (own_w) *own_w = w;
  if (own_h) *own_h = h;
  w *= scale;
  h *= scale;
  // Zero is refused here, which also keeps SetLength from dividing by a zero cell width.
  return w > 0 && h > 0 && w <= kMaxPage && h <= kMaxPage;
}

// Unlike a size, a length may be zero, as margins often are. It cannot be negative, since
// ParseDecimal takes no sign.
bool ParseLengthSpan(Span s, double& v) {
  const double scale = TakeUnit(s, nullptr);
  if (scale == 0 || !ParseNumber(s, v)) return false;
  v *= scale;
  return v <= kMaxPage;
}

bool ParseCount(Span s, int& v) {
  // Three digits at most keep the count, and the product of two counts in ParseCells (999 * 999 at
  // the largest), well within an int.
  if (s.n == 0 || s.n > 3) return false;
  v = 0;
  for (std::size_t i = 0; i < s.n; ++i) {
    if (s.p[i] < '0' || s.p[i] > '9') return false;
    v = v * 10 + (s.p[i] - '0');
  }
  return v > 0;
}

bool ParseCells(Span s, int& columns, int& rows) {
  const char* x = static_cast<const char*>(std::memchr(s.p, 'x', s.n));
  if (!x) return false;
  const std::size_t first = static_cast<std::size_t>(x - s.p);
  return ParseCount(Span{s.p, first}, columns) && ParseCount(Span{x + 1, s.n - first - 1}, rows) &&
         columns * rows <= kMaxCells;
}

bool ParseName(Span s, char* name) {
  // One byte is kept for the terminator, so 23 characters is the longest name.
  if (s.n >= kNameSize) return false;
  std::memcpy(name, s.p, s.n);
  name[s.n] = '\0';
  return true;
}

// The page's text is stored as written, so a page given as a size must also fit in kNameSize. The
// named papers leave `continuous` alone and rely on the zeroed Sheet that Parse passes in.
bool ParsePaper(Span s, Sheet& sheet) {
  if (!ParseName(s, sheet.paper)) return false;
  if (Is(s, "letter")) {
    sheet.page_w = kLetterW;
    sheet.page_h = kLetterH;
    return true;
  }
  if (Is(s, "a4")) {
    sheet.page_w = kA4W;
    sheet.page_h = kA4H;
    return true;
  }
  return ParseSize(s, sheet.page_w, sheet.page_h, sheet.continuous);
}

// The fields of one line, without its comment; false when there are too many.
bool SplitFields(Span line, Span* fields, int& count) {
  count = 0;
  std::size_t i = 0;
  while (i < line.n) {
    const char c = line.p[i];
    // A # also ends a field it touches: "3x10#note" yields "3x10".
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < line.n && line.p[i] != ' ' && line.p[i] != '\t' && line.p[i] != '\r' && line.p[i] != '#') ++i;
    // An eighth field returns false with the count still at 7, so the count alone does not tell a
    // good line from one that is too long.
    if (count == kFields) return false;
    fields[count++] = Span{line.p + start, i - start};
  }
  return true;
}

// Printable ASCII only, so that names can be typed and listed.
bool PlainText(Span line) {
  for (std::size_t i = 0; i < line.n; ++i) {
    const unsigned char c = static_cast<unsigned char>(line.p[i]);
    // Tab and carriage return pass because SplitFields treats them as blanks, which lets lines
    // ending in CR LF through. Comments are held to the same rule, as the whole line is tested
    // before it is split.
    if ((c < 0x20 && c != '\t' && c != '\r') || c >= 0x7F) return false;
  }
  return true;
}

const char* Check(const Sheet& s) {
  if (s.cell_w > s.pitch_x + kSlack || s.cell_h > s.pitch_y + kSlack)
    return "the labels overlap: the pitch is smaller than the label";
  // Measures to the far edge of the last column: with a left margin of 13.5, three columns at a
  // pitch of 198 and labels 189 wide, 13.5 + 396 + 189 = 598.5 fits a letter page's 612.
  if (s.left + (s.columns - 1) * s.pitch_x + s.cell_w > s.page_w + kSlack)
    return "the labels run past the right edge of the page";
  if (s.top + (s.rows - 1) * s.pitch_y + s.cell_h > s.page_h + kSlack)
    return "the labels run past the bottom edge of the page";
  return nullptr;
}

// Returns null for a good sheet, else a fixed message. `s` may be partly filled after a failure,
// so the caller must not keep it.
const char* ParseSheet(const Span* f, Sheet& s) {
  if (!ParseName(f[0], s.name)) return "the name is longer than 23 characters";
  if (!ParsePaper(f[1], s)) return "the page is not letter, a4 or a size such as 89x28mm";
  bool any_label, any_pitch;
  if (!ParseSize(f[2], s.cell_w, s.cell_h, any_label, &s.label_w, &s.label_h, s.unit))
    return "the label size is not a size such as 2.625x1in";
  if (!ParseCells(f[3], s.columns, s.rows)) return "the cells are not columns x rows such as 3x10 (at most 400)";
  if (!ParseSize(f[4], s.pitch_x, s.pitch_y, any_pitch)) return "the pitch is not a size such as 2.75x1in";
  if (!ParseLengthSpan(f[5], s.left)) return "the left margin is not a length such as 3/16in";
  if (!ParseLengthSpan(f[6], s.top)) return "the top margin is not a length such as 0.5in";
  // The * must stand in all three sizes or in none; SetLength depends on this, since it gives
  // page, label and pitch the same width.
  if (any_label != s.continuous || any_pitch != s.continuous)
    return "a continuous roll has * as the width of its page, label and pitch alike (*x62mm)";
  if (s.continuous && (s.columns * s.rows != 1 || s.left != 0))
    return "a continuous roll has one label a page (1x1), from the page's left edge";
  return Check(s);
}

// Returns false so that Parse can report and leave in one statement.
bool Failed(int number, const char* what, int& line, char* reason, std::size_t reason_size) {
  line = number;
  std::snprintf(reason, reason_size, "%s", what);
  return false;
}

}  // namespace

// For "2.75" the point sets the scale to 0.1, then 7 adds 0.7 and 5 adds 0.05. A second point
// fails the digit test, and a point alone fails for want of digits, while "5." passes. `value` is
// overwritten even when the result is false.
bool ParseDecimal(const char* text, std::size_t size, double& value) {
  value = 0;
  double scale = 0;  // 0 before the point, then the place of the next digit
  int digits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '.' && scale == 0) {
      scale = 0.1;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 12) return false;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      value += (c - '0') * scale;
      scale /= 10;
    }
  }
  return digits > 0;
}

bool Parse(Table& table, const char* text, std::size_t size, int& line, char* reason, std::size_t reason_size) {
  std::size_t pos = 0;
  // Blank and comment lines count too, so the number reported is the one an editor shows.
  for (int number = 1; pos < size; ++number) {
    const char* end = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
    const std::size_t n = end ? static_cast<std::size_t>(end - (text + pos)) : size - pos;
    const Span row{text + pos, n};
    // Steps over the newline. After a last line without one, `pos` ends one past `size`, which
    // ends the loop.
    pos += n + 1;
    if (!PlainText(row)) return Failed(number, "a character that is not plain ASCII", line, reason, reason_size);
    Span fields[kFields];
    int count;
    const bool fits = SplitFields(row, fields, count);
    if (count == 0) continue;
    if (!fits || count != kFields) {
      return Failed(number, "a sheet is: name page label cells pitch left top", line, reason, reason_size);
    }
    Sheet sheet{};
    if (const char* wrong = ParseSheet(fields, sheet)) return Failed(number, wrong, line, reason, reason_size);
    // The cast is sound because `table` itself is not const here. A known name is overwritten in
    // its place, keeping the table's order, so the limit of kMaxSheets applies to new names alone.
    Sheet* slot = const_cast<Sheet*>(Find(table, sheet.name));
    if (!slot) {
      if (table.count == kMaxSheets) return Failed(number, "more than 128 sheets", line, reason, reason_size);
      slot = &table.sheets[table.count++];
    }
    *slot = sheet;
  }
  return true;
}

bool ParseLength(const char* text, std::size_t size, double& points) {
  return ParseLengthSpan(Span{text, size}, points);
}

void SetLength(Sheet& sheet, double points) {
  // Must come before the next line, as it needs the old cell width: going from 100 mm to 150 mm
  // multiplies the listed width by 1.5, whatever its unit.
  sheet.label_w *= points / sheet.cell_w;
  sheet.page_w = sheet.cell_w = sheet.pitch_x = points;
}

bool FillsPage(const Sheet& sheet) {
  // The margins must be exactly zero, while the sizes may differ by less than kSlack, the rounding
  // of published figures.
  return sheet.columns * sheet.rows == 1 && sheet.left == 0 && sheet.top == 0 &&
         std::fabs(sheet.cell_w - sheet.page_w) < kSlack && std::fabs(sheet.cell_h - sheet.page_h) < kSlack;
}

// The result points into `table`, so it is valid only as long as the table is, and a later Parse
// may overwrite the sheet behind it.
const Sheet* Find(const Table& table, const char* name) {
  for (int i = 0; i < table.count; ++i) {
    if (SameName(table.sheets[i].name, name)) return &table.sheets[i];
  }
  return nullptr;
}

Box Cell(const Sheet& sheet, int index) {
  // With 3 columns, index 7 is column 1 of row 2. The box is measured from the page's top left
  // corner, and the index is not checked against the number of cells.
  const int column = index % sheet.columns;
  const int row = index / sheet.columns;
  return Box{sheet.left + column * sheet.pitch_x, sheet.top + row * sheet.pitch_y, sheet.cell_w, sheet.cell_h};
}

}  // namespace sheets
