// The label sheets: their geometry in points, read from the sheet table's
// text, and where each cell of a sheet lies.
#pragma once

#include <cstddef>

namespace sheets {

inline constexpr int kNameSize = 24;
inline constexpr int kMaxSheets = 128;
inline constexpr int kMaxCells = 400;
// A continuous roll's label length unless the user gives one, and the
// lengths the user may give, in points.
inline constexpr double kDefaultLength = 100 * 72 / 25.4;
inline constexpr double kMinLength = 25 * 72 / 25.4;
inline constexpr double kMaxLength = 1000 * 72 / 25.4;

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
  // A continuous roll: the label is as long as the user cuts it (the width
  // of page, label and pitch, written *), kDefaultLength until SetLength.
  bool continuous;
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

// A length with its unit ("150mm", "6in", "3/16in") filling all of
// [text, text+size), in points.
bool ParseLength(const char* text, std::size_t size, double& points);

// Cuts a continuous roll's labels to `points` long.
void SetLength(Sheet& sheet, double points);

// A label that fills its page, as on a roll: its printer cannot print at
// the page's edges, so the text keeps further in.
bool FillsPage(const Sheet& sheet);

// A plain decimal ("12", "0.5", ".5"; no sign) filling all of [text, text+size).
bool ParseDecimal(const char* text, std::size_t size, double& value);

}  // namespace sheets
