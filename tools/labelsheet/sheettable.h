// The label sheets: their geometry in points, read from the sheet table's
// text, and where each cell of a sheet lies.
#pragma once

#include <cstddef>

namespace sheets {

inline constexpr int kNameSize = 24;
inline constexpr int kMaxSheets = 128;
inline constexpr int kMaxCells = 400;

struct Sheet {
  char name[kNameSize];
  char paper[kNameSize];    // the page as the table names it: letter, a4 or WxHunit
  char unit[3];             // the unit the label size was given in, for listing
  double label_w, label_h;  // the label size in its own unit, for listing
  double page_w, page_h;    // points from here on
  double cell_w, cell_h;
  int columns, rows;
  double pitch_x, pitch_y;
  double left, top;
};

struct Table {
  Sheet sheets[kMaxSheets];
  int count;
};

struct Box {
  double x, y, w, h;
};

// The sheets every build knows: the installed table's own text.
extern const char kBuiltinTable[];

// Adds the sheets of a table's text to `table`, a sheet of a name already
// there replacing it. On a bad line returns false with its number in `line`
// and what is wrong in `reason`; the sheets before it are kept.
bool Parse(Table& table, const char* text, std::size_t size, int& line, char* reason, std::size_t reason_size);

// The sheet of that name, whatever its case, or null.
const Sheet* Find(const Table& table, const char* name);

// Cell `index` (0 first, row by row) of a page of the sheet.
Box Cell(const Sheet& sheet, int index);

// A plain decimal ("12", "0.5", ".5"; no sign) filling all of [text, text+size).
bool ParseDecimal(const char* text, std::size_t size, double& value);

}  // namespace sheets
