// Direct screen access: cells stored straight into text video memory inside
// the console's current text window, without moving the cursor, wrapping,
// scrolling or interpreting control codes; frames, saved screen areas and the
// console's window state as one record. Every operation reads the video mode
// and the screen width from the BIOS data area for each row or run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace screen {

// The console's window, cursor and attribute as one record.
struct WindowState {
  std::uint16_t UpperLeft;   // the form of console::WindowUpperLeft
  std::uint16_t LowerRight;  // the form of console::WindowLowerRight
  std::uint8_t X;            // cursor, relative to that window
  std::uint8_t Y;
  std::uint8_t Attr;
};

// Upper-left, top, upper-right, left, right, lower-left, bottom, lower-right.
using FrameSet = std::array<std::uint8_t, 8>;
inline constexpr FrameSet FrameSets[4] = {
    {218, 196, 191, 179, 179, 192, 196, 217},  // single lines
    {201, 205, 187, 186, 186, 200, 205, 188},  // double lines
    {214, 196, 183, 186, 186, 211, 196, 189},  // double verticals, single horizontals
    {213, 205, 184, 179, 179, 212, 205, 190},  // single verticals, double horizontals
};
inline constexpr const FrameSet& SingleFrame = FrameSets[0];
inline constexpr const FrameSet& DoubleFrame = FrameSets[1];
inline constexpr const FrameSet& DoubleSideFrame = FrameSets[2];
inline constexpr const FrameSet& DoubleTopFrame = FrameSets[3];

void SaveWindowState(WindowState& state);
// Sets the corners without checking them, then the cursor (ignored when
// outside the window), then the attribute.
void RestoreWindowState(const WindowState& state);

// Frames the current window (the title, at most 63 characters, centred on the
// top edge and cut to the width less two), then shrinks the window by one
// cell on every side.
void DrawFrame(std::string_view title, const FrameSet& frame, std::uint8_t title_attr, std::uint8_t frame_attr);
// Widens the window by one cell on every side, unchecked.
void GrowWindow();

// Positioned runs from window cell (x, y) rightwards, cut at the right edge;
// nothing is stored when (x, y) lies outside the window. At most 255
// characters of `text` are used.
void WriteAt(std::uint8_t x, std::uint8_t y, std::string_view text, std::uint8_t attr);
void FillAt(std::uint8_t x, std::uint8_t y, std::uint8_t count, std::uint8_t ch, std::uint8_t attr);
void FillWindow(std::uint8_t ch, std::uint8_t attr);

// The current window's cells, row after row, two bytes a cell.
void SaveArea(std::uint8_t* buffer);
void RestoreArea(const std::uint8_t* buffer);
// Width x height x 2 of the current window.
std::uint16_t AreaSize();

}  // namespace screen
