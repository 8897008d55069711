/*
 * Takes a text screen from the emulated PC's memory or from a libvterm terminal into the same
 * form, code and attribute byte for each cell, so that one set of readers serves both. The PC's
 * bytes are copied as they are, while the terminal's glyphs and colours are first translated back
 * to code page 437 and PC attributes.
 */
#include "tests/support/shot.h"

#include <vterm.h>

#include <unordered_map>

#include "host/cp437.h"
#include "pc/pc.h"

namespace testsupport {

namespace {

// The code that shows `glyph`; a blank for 0 and 255 as well as for 32.
std::uint8_t CodeOf(char32_t glyph) {
  static const std::unordered_map<char32_t, std::uint8_t> codes = [] {
    std::unordered_map<char32_t, std::uint8_t> m;
    // emplace keeps the first code for a glyph, so if two codes share one, the lower wins.
    for (int code = 1; code < 255; ++code) m.emplace(cp437::Glyph(static_cast<std::uint8_t>(code)), code);
    return m;
  }();
  // libvterm gives 0 for a cell nothing was written to.
  if (glyph == 0) return ' ';
  const auto it = codes.find(glyph);
  return it == codes.end() ? '?' : it->second;
}

// ANSI colour order to the PC's: red and blue, yellow and cyan change places.
int PcColour(int ansi) {
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[ansi & 7] | (ansi & 8);
}

std::uint8_t AttrOf(const VTermScreenCell& c) {
  VTermColor fg = c.fg, bg = c.bg;
  // A colour given as RGB has no index to map, so it falls back to 7, or to 0 for the background,
  // just as a default colour does.
  int f = VTERM_COLOR_IS_INDEXED(&fg) && !VTERM_COLOR_IS_DEFAULT_FG(&fg) ? PcColour(fg.indexed.idx) : 7;
  int b = VTERM_COLOR_IS_INDEXED(&bg) && !VTERM_COLOR_IS_DEFAULT_BG(&bg) ? PcColour(bg.indexed.idx) : 0;
  if (c.attrs.reverse) std::swap(f, b);
  if (c.attrs.bold && f < 8) f += 8;
  // The background gets three bits because bit 7 is blink. ANSI 3 in bold on ANSI 4 gives 14 on 1,
  // so 1Eh, and 9Eh when blinking.
  return static_cast<std::uint8_t>((c.attrs.blink ? 0x80 : 0) | (b & 7) << 4 | (f & 15));
}

}  // namespace

std::string Shot::Text(int row, int first, int last) const {
  std::string s;
  // A negative last means up to the screen's width.
  for (int c = first; c <= (last < 0 ? cols : last); ++c) s += static_cast<char>(Char(c, row));
  return s;
}

std::string Shot::Attrs(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= (last < 0 ? cols : last); ++c) s += static_cast<char>(Attr(c, row));
  return s;
}

std::string Shot::Glyphs(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= (last < 0 ? cols : last); ++c) s += cp437::GlyphUtf8(Char(c, row));
  return s;
}

std::string Shot::Picture() const {
  std::string s;
  for (int r = 1; r <= rows; ++r) s += Glyphs(r) + "\n";
  return s;
}

Shot EmulatedScreen() {
  Shot s;
  const std::uint16_t seg = pc::ActiveSegment();
  s.cols = pc::PeekByte(pc::kBiosSeg, pc::kBdaColumns);
  s.cells.resize(static_cast<std::size_t>(s.cols * s.rows * 2));
  for (std::size_t i = 0; i < s.cells.size(); ++i) s.cells[i] = pc::PeekByte(seg, static_cast<std::uint16_t>(i));
  const std::uint16_t cursor = pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor);
  // The low byte is the column and the high byte the row, both from 0: 0102h becomes column 3, row
  // 2.
  s.cursor_col = (cursor & 0xFF) + 1;
  s.cursor_row = (cursor >> 8) + 1;
  return s;
}

Shot VtermScreen(VTerm* vt) {
  Shot s;
  vterm_get_size(vt, &s.rows, &s.cols);
  s.cells.resize(static_cast<std::size_t>(s.cols * s.rows * 2));
  VTermScreen* screen = vterm_obtain_screen(vt);
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.cols; ++c) {
      VTermScreenCell cell;
      const std::size_t at = static_cast<std::size_t>((r * s.cols + c) * 2);
      // A cell libvterm cannot give becomes a grey-on-black blank, so the picture keeps its full
      // size.
      if (!vterm_screen_get_cell(screen, VTermPos{r, c}, &cell)) {
        s.cells[at] = ' ';
        s.cells[at + 1] = 0x07;
        continue;
      }
      s.cells[at] = CodeOf(cell.chars[0]);
      s.cells[at + 1] = AttrOf(cell);
    }
  }
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  s.cursor_col = pos.col + 1;
  s.cursor_row = pos.row + 1;
  return s;
}

}  // namespace testsupport
