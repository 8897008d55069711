// A picture of a text screen as the PC holds it: for each cell its code page
// 437 code and its attribute, row by row, and the cursor. One reader takes
// it from the emulated video memory, one from a terminal emulator's screen,
// so tests read both the same way. Columns and rows count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VTerm;

namespace testsupport {

struct Shot {
  int cols = 80, rows = 25;
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(80 * 25 * 2);  // code, attribute
  int cursor_col = 1, cursor_row = 1;

  std::uint8_t Char(int col, int row) const { return cells[Cell(col, row)]; }
  std::uint8_t Attr(int col, int row) const { return cells[Cell(col, row) + 1]; }
  // The codes of `row` from `first` to `last`, both included.
  std::string Text(int row, int first = 1, int last = -1) const;
  // Their attributes, one byte each.
  std::string Attrs(int row, int first = 1, int last = -1) const;
  // The same cells as their glyphs in UTF-8.
  std::string Glyphs(int row, int first = 1, int last = -1) const;
  // Every row as glyphs with a line end, for failure messages.
  std::string Picture() const;
  bool operator==(const Shot& o) const { return cells == o.cells; }

 private:
  std::size_t Cell(int col, int row) const { return static_cast<std::size_t>(((row - 1) * cols + col - 1) * 2); }
};

// The active page of the emulated PC: the segment by the mode byte, the
// width by the columns word, the cursor from the BIOS data area.
Shot EmulatedScreen();

// What the terminal shows: a glyph outside code page 437 as '?', the
// colours as PC colours (bold raising a dark foreground to its bright one,
// the terminal's default colours as 07h), blink as the attribute's bit 7.
Shot VtermScreen(VTerm* vt);

}  // namespace testsupport
