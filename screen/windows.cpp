/*
 * Stacks framed text windows on the console and takes them off again from the top. Opening records
 * the console state and the cells about to be covered, then links the record on top; closing puts
 * both back and redraws the frame beneath as active. Record, title and cells come from a counted
 * heap, so each release must give the size that was allocated.
 */
#include "screen/windows.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "pc/pc.h"
#include "screen/console.h"

namespace screen {

std::int16_t DlgX = 0;
std::int16_t DlgY = 0;
std::int16_t DlgWidth = 0;
std::int16_t DlgHeight = 0;
DlgText<17> DlgTitle;
DlgText<40> StatusText;
WindowRecord* WindowTop = nullptr;

namespace {

constexpr int kHeapOverflow = 203;
constexpr std::size_t kMaxTitle = 63;

std::size_t heap_in_use = 0;
std::size_t heap_limit = std::numeric_limits<std::size_t>::max();

// Callers use the block untested: a request over the limit and a failed malloc both go to
// pc::Halt.
void* Allocate(std::size_t bytes) {
  void* block = bytes <= heap_limit - heap_in_use ? std::malloc(bytes) : nullptr;
  if (!block) pc::Halt(kHeapOverflow);
  heap_in_use += bytes;
  return block;
}

void Release(void* block, std::size_t bytes) {
  std::free(block);
  heap_in_use -= bytes;
}

std::string_view TitleOf(const WindowRecord& w) { return {reinterpret_cast<const char*>(w.Title + 1), w.Title[0]}; }

// Inclusive corners 0x0000 and 0x0204 give 5 columns, 3 rows and 30 bytes. This must match
// AreaSize() at opening, so the frame corners stay fixed while the record lives.
std::size_t FrameAreaSize(const WindowRecord& w) {
  const int width = (w.FrameLowerRight & 0xFF) - (w.FrameUpperLeft & 0xFF) + 1;
  const int height = (w.FrameLowerRight >> 8) - (w.FrameUpperLeft >> 8) + 1;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2;
}

void ToFrame(const WindowRecord& w) {
  console::WindowUpperLeft = w.FrameUpperLeft;
  console::WindowLowerRight = w.FrameLowerRight;
}

// The record goes last, because the sizes of the other two blocks are read from it.
void FreeRecord(WindowRecord* w) {
  Release(w->Area, FrameAreaSize(*w));
  Release(w->Title, std::size_t{w->Title[0]} + 1);
  Release(w, sizeof(WindowRecord));
}

}  // namespace

void OpenWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::string_view title,
                std::uint8_t title_attr, std::uint8_t frame_attr) {
  title = title.substr(0, kMaxTitle);
  // Comes before SaveArea, so that the covered cells are kept with the lower frame already
  // inactive.
  RedrawTopFrame(false);
  auto* w = static_cast<WindowRecord*>(Allocate(sizeof(WindowRecord)));
  w->Below = WindowTop;
  SaveWindowState(w->Saved);
  w->Title = static_cast<std::uint8_t*>(Allocate(title.size() + 1));
  w->Title[0] = static_cast<std::uint8_t>(title.size());
  std::memcpy(w->Title + 1, title.data(), title.size());
  w->TitleAttr = title_attr;
  w->FrameAttr = frame_attr;
  console::Window(x1, y1, x2, y2);
  // Taken before DrawFrame, which moves the console's corners in by one cell.
  w->FrameUpperLeft = console::WindowUpperLeft;
  w->FrameLowerRight = console::WindowLowerRight;
  w->Area = static_cast<std::uint8_t*>(Allocate(AreaSize()));
  SaveArea(w->Area);
  DrawFrame(title, DoubleFrame, title_attr, frame_attr);
  WindowTop = w;
}

void OpenDialog() {
  const std::uint8_t title_attr = console::CurrentMode == 3 ? 0x1A : 0x0F;
  char title[2 + sizeof DlgTitle.chars];
  title[0] = ' ';
  std::memcpy(title + 1, DlgTitle.chars, DlgTitle.length);
  title[DlgTitle.length + 1] = ' ';
  const auto x = static_cast<std::uint8_t>(DlgX);
  const auto y = static_cast<std::uint8_t>(DlgY);
  OpenWindow(x, y, static_cast<std::uint8_t>(DlgX + DlgWidth - 1), static_cast<std::uint8_t>(DlgY + DlgHeight - 1),
             std::string_view(title, DlgTitle.length + 2u), title_attr, 0x0B);
  console::CurrentAttr = 0x0F;
  console::TextBackground(1);
  console::ClrScr();
}

void CloseWindow() {
  WindowRecord* w = WindowTop;
  if (!w) return;
  // RestoreArea works on the current window, which must first be the whole frame again, not its
  // inside.
  ToFrame(*w);
  RestoreArea(w->Area);
  RestoreWindowState(w->Saved);
  WindowTop = w->Below;
  FreeRecord(w);
  RedrawTopFrame(true);
}

void RedrawTopFrame(bool active) {
  const WindowRecord* w = WindowTop;
  if (!w) return;
  // Framing goes through the frame's own window; the current one stays.
  const std::uint16_t upper_left = console::WindowUpperLeft;
  const std::uint16_t lower_right = console::WindowLowerRight;
  ToFrame(*w);
  if (active) {
    DrawFrame(TitleOf(*w), DoubleFrame, w->TitleAttr, w->FrameAttr);
  } else {
    DrawFrame(TitleOf(*w), SingleFrame, w->FrameAttr, w->FrameAttr);
  }
  console::WindowUpperLeft = upper_left;
  console::WindowLowerRight = lower_right;
}

void ShowStatus() {
  console::TextColor(1);
  console::TextBackground(7);
  console::Window(1, 1, 80, 25);
  console::GotoXY(1, 25);
  console::ClrEol();
  // A 40-character text from column 32 ends at column 71, short of the edge where it would wrap
  // and scroll.
  console::GotoXY(static_cast<std::uint8_t>(DlgX), static_cast<std::uint8_t>(DlgY));
  console::Write(StatusText.View());
  console::ClrEol();
}

void SetupScreen() {
  const std::uint16_t mode = console::CurrentMode;
  // More than 25 rows adds 256 to the mode, so 259 also fails this test and becomes mode 3, whose
  // 80 by 25 cells the layout needs.
  if (mode != 2 && mode != 3 && mode != 7) console::TextMode(3);
  console::TextColor(4);
  console::TextBackground(7);
  console::Window(1, 2, 80, 24);
  FillWindow(177, 0x0B);
  console::Window(1, 1, 80, 25);
  console::GotoXY(1, 1);
  console::Write(" LABRIX");
  console::TextColor(1);
  console::Write(" Version 3.06  by Orin Vask, QX7ZVQ ");
  console::ClrEol();
  DlgX = 32;
  DlgY = 25;
  StatusText = "Reading data.";
  ShowStatus();
  // The fixed screen covers every window still open: they are let go.
  while (WindowTop) {
    WindowRecord* w = WindowTop;
    // Below is read before the record is freed. The saved cells are not restored, as they would
    // overwrite the new screen.
    WindowTop = w->Below;
    FreeRecord(w);
  }
}

std::size_t HeapInUse() { return heap_in_use; }
void SetHeapLimit(std::size_t bytes) { heap_limit = bytes; }

}  // namespace screen
