/*
 * Turns window-relative positions into video memory addresses and moves character and attribute
 * pairs there, one row at a time. WriteAt and FillAt first pass through RoomAt, which clips
 * against the console's window, while FillWindow, SaveArea and RestoreArea walk every row of that
 * window. All of them reach memory through CellAddress and a run helper, which picks either a
 * plain block copy or single word stores, timed to the retrace when snow checking is on. The
 * console's window corners are the shared state: DrawFrame and GrowWindow change them, so later
 * calls work on a different area.
 */
#include "screen/direct.h"

#include <algorithm>
#include <cstring>

#include "pc/pc.h"
#include "screen/console.h"

namespace screen {
namespace {

// Both edges belong to the window, hence the extra one: edges 0 and 79 give 80 columns.
std::uint8_t Width() { return static_cast<std::uint8_t>(console::WindowRight() - console::WindowLeft() + 1); }
std::uint8_t Height() { return static_cast<std::uint8_t>(console::WindowBottom() - console::WindowTop() + 1); }

// Where a run of cells starts: the segment by the mode byte, the offset by
// the columns word, both read afresh for every run.
struct Address {
  std::uint16_t seg;
  std::uint16_t off;
};

// Column and row count from 0 on the whole screen, and a cell takes two bytes. With 80 columns,
// column 5 of row 2 lies at (2 * 80 + 5) * 2 = 330.
Address CellAddress(int column, int row) {
  const std::uint8_t columns = pc::PeekByte(pc::kBiosSeg, pc::kBdaColumns);
  return {pc::ActiveSegment(), static_cast<std::uint16_t>((row * columns + column) * 2)};
}

// The cut to 16 bits makes a run that passes the end of the segment continue at its start, as the
// word-by-word path expects.
std::uint16_t At(const Address& a, int cell) { return static_cast<std::uint16_t>(a.off + cell * 2); }

// The run as one block of the video region, or null when it leaves the
// region or wraps its segment (then it goes word by word).
std::uint8_t* Block(const Address& a, int cells) {
  return pc::VideoRun(a.seg, a.off, static_cast<std::uint32_t>(cells) * 2);
}

bool Snow() { return console::SnowCheck != 0; }

// One word stored at the start of a retrace: wait out a retrace in
// progress, then, with interrupts off, wait for the next one to begin.
template <typename Store>
void Synchronised(Store store) {
  // A retrace already under way may be nearly over, so it is let pass; only a fresh one leaves its
  // full length for the store.
  while (pc::InPort(pc::kCrtStatusPort) & 1) {
  }
  // An interrupt handled between seeing the retrace begin and storing could use up the time, so
  // none is admitted until the store is done.
  pc::DisableInterrupts();
  while (!(pc::InPort(pc::kCrtStatusPort) & 1)) {
  }
  store();
  pc::EnableInterrupts();
}

// The attribute goes in the high byte: character 0x41 with attribute 0x1F gives 0x1F41.
std::uint16_t Cell(std::uint8_t ch, std::uint8_t attr) { return static_cast<std::uint16_t>(attr << 8 | ch); }

void FillRun(const Address& a, int cells, std::uint16_t word) {
  // Snow checking rules out the block path, because each word then has to wait for its own
  // retrace.
  std::uint8_t* block = Snow() ? nullptr : Block(a, cells);
  if (block) {
    for (int i = 0; i < cells; ++i) {
      // Low byte first, so the character lands on the even address and the attribute after it,
      // just as PokeWord lays out the word.
      block[2 * i] = static_cast<std::uint8_t>(word);
      block[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return;
  }
  for (int i = 0; i < cells; ++i) {
    if (Snow()) {
      Synchronised([&] { pc::PokeWord(a.seg, At(a, i), word); });
    } else {
      pc::PokeWord(a.seg, At(a, i), word);
    }
  }
}

// Text has no attribute bytes of its own, so each character is joined with attr here. Bytes such
// as CR or LF are stored as cells like the rest.
void TextRun(const Address& a, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint16_t word = Cell(static_cast<std::uint8_t>(text[i]), attr);
    const int cell = static_cast<int>(i);
    if (Snow()) {
      Synchronised([&] { pc::PokeWord(a.seg, At(a, cell), word); });
    } else {
      pc::PokeWord(a.seg, At(a, cell), word);
    }
  }
}

void SaveRun(const Address& a, int cells, std::uint8_t* out) {
  if (const std::uint8_t* block = Snow() ? nullptr : Block(a, cells)) {
    std::memcpy(out, block, static_cast<std::size_t>(cells) * 2);
    return;
  }
  for (int i = 0; i < cells; ++i) {
    const std::uint16_t word = pc::PeekWord(a.seg, At(a, i));
    auto store = [&] {
      out[2 * i] = static_cast<std::uint8_t>(word);
      out[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    };
    if (Snow()) {
      Synchronised(store);
    } else {
      store();
    }
  }
}

void RestoreRun(const Address& a, int cells, const std::uint8_t* in) {
  if (std::uint8_t* block = Snow() ? nullptr : Block(a, cells)) {
    std::memcpy(block, in, static_cast<std::size_t>(cells) * 2);
    return;
  }
  for (int i = 0; i < cells; ++i) {
    // Rebuilds the word from the byte order SaveRun wrote: character first, attribute second.
    const auto word = static_cast<std::uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
    if (Snow()) {
      Synchronised([&] { pc::PokeWord(a.seg, At(a, i), word); });
    } else {
      pc::PokeWord(a.seg, At(a, i), word);
    }
  }
}

// The positioned runs' test and cut: the number of cells from window cell
// (x, y) to the right edge, or 0 when that cell lies outside the window.
int RoomAt(std::uint8_t x, std::uint8_t y, int& column, int& row) {
  // Window cells count from 1 and screen cells from 0. With window edges 10 and 19, x = 8 gives
  // column 17 and room for 3 cells. Both outputs are set even when the result is 0.
  column = console::WindowLeft() + x - 1;
  row = console::WindowTop() + y - 1;
  if (x < 1 || y < 1 || column > 255 || row > 255 || column > console::WindowRight() || row > console::WindowBottom())
    return 0;
  return console::WindowRight() - column + 1;
}

}  // namespace

void SaveWindowState(WindowState& state) {
  state.UpperLeft = console::WindowUpperLeft;
  state.LowerRight = console::WindowLowerRight;
  state.X = console::WhereX();
  state.Y = console::WhereY();
  state.Attr = console::CurrentAttr;
}

void RestoreWindowState(const WindowState& state) {
  console::WindowUpperLeft = state.UpperLeft;
  console::WindowLowerRight = state.LowerRight;
  // GotoXY counts from the window's corner, so the saved window has to be in place before the
  // cursor is set.
  console::GotoXY(state.X, state.Y);
  console::CurrentAttr = state.Attr;
}

void DrawFrame(std::string_view title, const FrameSet& frame, std::uint8_t title_attr, std::uint8_t frame_attr) {
  title = title.substr(0, 63);
  const std::uint8_t w = Width();
  const std::uint8_t h = Height();
  // A window one column wide wraps this to 255. The horizontal fills then start at column 2,
  // outside the window, and store nothing; the title is guarded by its own test on w.
  const auto inner = static_cast<std::uint8_t>(w - 2);
  FillAt(1, 1, 1, frame[0], frame_attr);
  FillAt(2, 1, inner, frame[1], frame_attr);
  FillAt(w, 1, 1, frame[2], frame_attr);
  if (w >= 2 && title.size() > inner) title = title.substr(0, inner);
  // Written after the top edge so that it replaces part of it. A title of 7 in a width of 20
  // starts at (20 - 7) / 2 + 1 = 7; an odd blank goes to the right.
  if (w >= 2) WriteAt(static_cast<std::uint8_t>((w - title.size()) / 2 + 1), 1, title, title_attr);
  // Only the two side cells of each row are stored, so whatever is inside the frame stays on the
  // screen.
  for (int y = 2; y < h; ++y) {
    FillAt(1, static_cast<std::uint8_t>(y), 1, frame[3], frame_attr);
    FillAt(w, static_cast<std::uint8_t>(y), 1, frame[4], frame_attr);
  }
  FillAt(1, h, 1, frame[5], frame_attr);
  FillAt(2, h, inner, frame[6], frame_attr);
  FillAt(w, h, 1, frame[7], frame_attr);
  // Everything above addresses the outer window, so the shrinking comes last. A caller that wants
  // to frame the same area again must first set the outer corners back.
  console::WindowUpperLeft = console::Corner(console::WindowLeft() + 1, console::WindowTop() + 1);
  console::WindowLowerRight = console::Corner(console::WindowRight() - 1, console::WindowBottom() - 1);
}

void GrowWindow() {
  console::WindowUpperLeft = console::Corner(console::WindowLeft() - 1, console::WindowTop() - 1);
  console::WindowLowerRight = console::Corner(console::WindowRight() + 1, console::WindowBottom() + 1);
}

void WriteAt(std::uint8_t x, std::uint8_t y, std::string_view text, std::uint8_t attr) {
  int column = 0;
  int row = 0;
  const int room = RoomAt(x, y, column, row);
  // RoomAt never returns a negative number, so the cast is exact, and a position outside the
  // window makes the count 0.
  const std::size_t count = std::min<std::size_t>({text.size(), 255, static_cast<std::size_t>(room)});
  if (count == 0) return;
  TextRun(CellAddress(column, row), text.substr(0, count), attr);
}

void FillAt(std::uint8_t x, std::uint8_t y, std::uint8_t count, std::uint8_t ch, std::uint8_t attr) {
  int column = 0;
  int row = 0;
  const int cells = std::min<int>(count, RoomAt(x, y, column, row));
  if (cells == 0) return;
  FillRun(CellAddress(column, row), cells, Cell(ch, attr));
}

void FillWindow(std::uint8_t ch, std::uint8_t attr) {
  for (int r = console::WindowTop(); r <= console::WindowBottom(); ++r)
    FillRun(CellAddress(console::WindowLeft(), r), Width(), Cell(ch, attr));
}

// The buffer must hold AreaSize() bytes for the window current at the call. Rows are packed
// without gaps, whatever the screen width.
void SaveArea(std::uint8_t* buffer) {
  for (int r = console::WindowTop(); r <= console::WindowBottom(); ++r, buffer += Width() * 2) {
    SaveRun(CellAddress(console::WindowLeft(), r), Width(), buffer);
  }
}

// The buffer carries no dimensions, so the current window must have the size and place it had at
// SaveArea, or the cells land elsewhere.
void RestoreArea(const std::uint8_t* buffer) {
  for (int r = console::WindowTop(); r <= console::WindowBottom(); ++r, buffer += Width() * 2) {
    RestoreRun(CellAddress(console::WindowLeft(), r), Width(), buffer);
  }
}

std::uint16_t AreaSize() { return static_cast<std::uint16_t>(Width() * Height() * 2); }

}  // namespace screen
