/*
 * Keeps a text window on the emulated PC through video BIOS calls and direct stores into video
 * memory. Start and TextMode settle the mode, then TakeMode reads back the screen's shape and
 * WholeScreen sizes the window from it, so these two run in that order. Text goes through Output,
 * which fetches the BIOS cursor, stores glyphs with CurrentAttr, scrolls within the window and
 * sets the cursor once at the end. Write, KeyPressed and ReadKey call CheckBreak first, so a
 * pending Ctrl-Break ends the program there.
 */
#include "screen/console.h"

#include <cstring>

#include "pc/pc.h"

namespace console {

std::uint16_t WindowUpperLeft = 0;
// Row 24 (0x18) and column 79 (0x4F): the lower-right cell of an 80 by 25 screen, until
// WholeScreen sets the real one.
std::uint16_t WindowLowerRight = 0x184F;
std::uint8_t CurrentAttr = 0x07;
std::uint8_t SnowCheck = 0;
std::uint8_t StartAttr = 0x07;
std::uint16_t CurrentMode = 3;

namespace {

std::uint8_t columns = 80;
std::uint8_t rows = 25;

std::uint8_t Ah(const pc::Registers& r) { return static_cast<std::uint8_t>(r.ax >> 8); }
std::uint8_t Al(const pc::Registers& r) { return static_cast<std::uint8_t>(r.ax); }

pc::Registers Bios(std::uint16_t ax, std::uint16_t dx = 0) {
  pc::Registers r;
  r.ax = ax;
  r.dx = dx;
  pc::VideoBios(r);
  return r;
}

// Absolute 0-based cursor, as the video BIOS keeps it.
void CursorAt(int column, int row) { Bios(0x0200, Corner(column, row)); }
int CursorColumn() { return Bios(0x0300).dx & 0xFF; }
int CursorRow() { return Bios(0x0300).dx >> 8; }

// Two bytes a cell, with the row length taken from the BIOS data area: at 80 columns, column 5 of
// row 2 lies at (2 * 80 + 5) * 2 = 330.
std::uint16_t CellOffset(int column, int row) {
  return static_cast<std::uint16_t>((row * pc::PeekByte(pc::kBiosSeg, pc::kBdaColumns) + column) * 2);
}

std::uint16_t Blank() { return static_cast<std::uint16_t>(CurrentAttr << 8 | ' '); }

// A run of cells as one block of the video region, or null when it must go
// word by word.
std::uint8_t* Block(std::uint16_t seg, std::uint16_t off, int cells) {
  return cells > 0 ? pc::VideoRun(seg, off, static_cast<std::uint32_t>(cells) * 2) : nullptr;
}

void BlankRun(int row, int from, int to) {
  const std::uint16_t seg = pc::ActiveSegment();
  const std::uint16_t blank = Blank();
  if (std::uint8_t* block = Block(seg, CellOffset(from, row), to - from + 1)) {
    for (int i = 0; i <= to - from; ++i) {
      block[2 * i] = static_cast<std::uint8_t>(blank);
      block[2 * i + 1] = static_cast<std::uint8_t>(blank >> 8);
    }
    return;
  }
  for (int c = from; c <= to; ++c) pc::PokeWord(seg, CellOffset(c, row), blank);
}

void ScrollUp() {
  const std::uint16_t seg = pc::ActiveSegment();
  const int cells = WindowRight() - WindowLeft() + 1;
  // Runs from the top down, so each row is copied up before it is itself overwritten. A window of
  // one row skips the loop and is only blanked.
  for (int r = WindowTop(); r < WindowBottom(); ++r) {
    std::uint8_t* to = Block(seg, CellOffset(WindowLeft(), r), cells);
    const std::uint8_t* from = Block(seg, CellOffset(WindowLeft(), r + 1), cells);
    if (to && from) {
      std::memmove(to, from, static_cast<std::size_t>(cells) * 2);
      continue;
    }
    for (int c = WindowLeft(); c <= WindowRight(); ++c) {
      pc::PokeWord(seg, CellOffset(c, r), pc::PeekWord(seg, CellOffset(c, r + 1)));
    }
  }
  BlankRun(WindowBottom(), WindowLeft(), WindowRight());
}

// Reads the screen's shape from the video BIOS: the mode, and the rows that
// the character generator request reports. That request leaves the preset 0
// alone on adapters that do not know it, which then have 25 rows and, in
// their colour text modes, need retrace-synchronised stores.
void TakeMode() {
  const pc::Registers mode = Bios(0x0F00);
  columns = Ah(mode);
  pc::Registers info;
  info.ax = 0x1130;
  info.dx = 0;  // DL: rows - 1, preset 0
  pc::VideoBios(info);
  const std::uint8_t last_row = static_cast<std::uint8_t>(info.dx);
  // A reported 49 gives 50 rows, and mode 3 then becomes 259 in CurrentMode; a 0 left in place
  // gives 25 rows and a plain 3.
  rows = last_row == 0 ? 25 : static_cast<std::uint8_t>(last_row + 1);
  SnowCheck = last_row == 0 && Al(mode) <= 3 ? 1 : 0;
  CurrentMode = static_cast<std::uint16_t>(Al(mode) + (rows > 25 ? 256 : 0));
}

void WholeScreen() {
  WindowUpperLeft = 0;
  WindowLowerRight = Corner(columns - 1, rows - 1);
}

void Output(std::string_view text) {
  int x = CursorColumn();
  int y = CursorRow();
  const std::uint16_t seg = pc::ActiveSegment();
  for (const char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    switch (c) {
      case 7:
        pc::GetDisplay().Bell();
        continue;
      case 8:
        if (x > WindowLeft()) --x;
        continue;
      case 13:
        x = WindowLeft();
        continue;
      case 10:
        ++y;
        break;
      default:
        pc::PokeWord(seg, CellOffset(x, y), static_cast<std::uint16_t>(CurrentAttr << 8 | c));
        // The wrap comes with the glyph in the last column, not with the next one, so filling the
        // window's lower-right cell scrolls at once.
        if (++x <= WindowRight()) continue;
        x = WindowLeft();
        ++y;
        break;
    }
    if (y > WindowBottom()) {
      ScrollUp();
      y = WindowBottom();
    }
  }
  CursorAt(x, y);
}

}  // namespace

// Ctrl-Break is not caught: the program ends where it was noticed.
void CheckBreak() {
  if (!pc::GetKeyboard().TakeBreak()) return;
  DiscardKeys();
  // Output and not Write, which would call this function again.
  Output("^C\r\n");
  pc::AddExitText("^C\n");
  pc::Halt(255);
}

std::uint16_t Corner(int column, int row) { return static_cast<std::uint16_t>((row & 0xFF) << 8 | (column & 0xFF)); }
int WindowLeft() { return WindowUpperLeft & 0xFF; }
int WindowTop() { return WindowUpperLeft >> 8; }
int WindowRight() { return WindowLowerRight & 0xFF; }
int WindowBottom() { return WindowLowerRight >> 8; }

void Start() {
  const std::uint8_t mode = Al(Bios(0x0F00));
  if (mode > 3 && mode != 7) Bios(0x0003);
  // Read after a possible mode change, so the attribute comes from the screen that will be used.
  StartAttr = static_cast<std::uint8_t>(Ah(Bios(0x0800)) & 0x7F);
  CurrentAttr = StartAttr;
  TakeMode();
  WholeScreen();
}

void Window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
  if (x1 < 1 || x1 > x2 || x2 > columns || y1 < 1 || y1 > y2 || y2 > rows) return;
  WindowUpperLeft = Corner(x1 - 1, y1 - 1);
  WindowLowerRight = Corner(x2 - 1, y2 - 1);
  GotoXY(1, 1);
}

void GotoXY(std::uint8_t x, std::uint8_t y) {
  const int column = WindowLeft() + x - 1;
  const int row = WindowTop() + y - 1;
  if (x < 1 || y < 1 || column > WindowRight() || row > WindowBottom()) return;
  CursorAt(column, row);
}

std::uint8_t WhereX() { return static_cast<std::uint8_t>(CursorColumn() - WindowLeft() + 1); }
std::uint8_t WhereY() { return static_cast<std::uint8_t>(CursorRow() - WindowTop() + 1); }

void ClrScr() {
  for (int r = WindowTop(); r <= WindowBottom(); ++r) BlankRun(r, WindowLeft(), WindowRight());
  CursorAt(WindowLeft(), WindowTop());
}

void ClrEol() { BlankRun(CursorRow(), CursorColumn(), WindowRight()); }

void TextColor(std::uint8_t colour) {
  // The background bits stay, and blink is set anew by each call: 0x17 with colour 20 gives 0x10 +
  // 0x04 + 0x80 = 0x94, and colour 14 after that gives 0x1E.
  CurrentAttr = static_cast<std::uint8_t>((CurrentAttr & 0x70) | (colour & 0x0F) | (colour >= 16 ? 0x80 : 0));
}

void TextBackground(std::uint8_t colour) {
  CurrentAttr = static_cast<std::uint8_t>((CurrentAttr & 0x8F) | (colour & 7) << 4);
}

void NormVideo() { CurrentAttr = StartAttr; }

void TextMode(std::uint16_t mode) {
  Bios(static_cast<std::uint8_t>(mode));
  // Bit 8 is outside the byte passed as the mode, so the small font needs its own request. It must
  // come before TakeMode, which reads the resulting row count.
  if (mode & 0x100) Bios(0x1112);
  TakeMode();
  WholeScreen();
  CurrentAttr = StartAttr;
}

void Write(std::string_view text) {
  CheckBreak();
  Output(text);
}

void WriteChar(std::uint8_t c) {
  const char ch = static_cast<char>(c);
  Write(std::string_view(&ch, 1));
}

void WriteLn(std::string_view text) {
  Write(text);
  Output("\r\n");
}

bool KeyPressed() {
  CheckBreak();
  pc::GetDisplay().PresentPaced();
  return pc::GetKeyboard().KeyWaiting();
}

void DiscardKeys() { pc::GetKeyboard().Discard(); }

std::uint8_t ReadKey() {
  CheckBreak();
  pc::GetDisplay().Present();
  const std::uint8_t code = pc::GetKeyboard().ReadCode();
  // Looks again because Ctrl-Break may have been pressed during the wait for the key.
  CheckBreak();
  return code;
}

void Sound(unsigned hz) {
  pc::GetDisplay().Present();
  pc::GetSpeaker().Tone(hz);
}

void NoSound() { pc::GetSpeaker().Silence(); }

void Delay(unsigned ms) {
  pc::GetDisplay().Present();
  pc::GetClock().Delay(ms);
}

std::uint8_t ScreenColumns() { return columns; }
std::uint8_t ScreenRows() { return rows; }

}  // namespace console
