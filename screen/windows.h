// The window stack and the screen layout: framed, titled windows that open
// over the screen and over each other and close leaving it as it was, the
// standard dialog described by the dialog parameters, the status row and the
// fixed screen drawn at start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/direct.h"

namespace screen {

// A text of at most N characters, cut to N on assignment.
template <std::size_t N>
struct DlgText {
  std::uint8_t length = 0;
  char chars[N] = {};
  DlgText& operator=(std::string_view text) {
    length = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.data(), length, chars);
    return *this;
  }
  std::string_view View() const { return {chars, length}; }
};

// Dialog parameters, set by a screen before OpenDialog or ShowStatus.
extern std::int16_t DlgX;
extern std::int16_t DlgY;
extern std::int16_t DlgWidth;
extern std::int16_t DlgHeight;
extern DlgText<17> DlgTitle;
extern DlgText<40> StatusText;

struct WindowRecord {
  WindowRecord* Below;
  WindowState Saved;
  std::uint8_t* Title;  // a length byte, then the characters
  std::uint8_t TitleAttr;
  std::uint8_t FrameAttr;
  std::uint8_t* Area;  // the screen under the whole window, frame included
  // The corners of the window the frame was drawn on, so that redrawing and
  // closing never depend on the current text window.
  std::uint16_t FrameUpperLeft;
  std::uint16_t FrameLowerRight;
};

// The window on top, nil when none is open.
extern WindowRecord* WindowTop;

// Corners are 1-based screen columns and rows, frame included; corners the
// console refuses frame the current text window instead.
void OpenWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, std::string_view title,
                std::uint8_t title_attr, std::uint8_t frame_attr);
void OpenDialog();
void CloseWindow();
void RedrawTopFrame(bool active);
void ShowStatus();
void SetupScreen();

// Bytes the window stack holds on the heap now. A block that would take it
// past the limit (unlimited unless set) fails as an exhausted heap does:
// the program ends with exit code 203.
std::size_t HeapInUse();
void SetHeapLimit(std::size_t bytes);

}  // namespace screen
