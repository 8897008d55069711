// The console: the current text window, the cursor, the colours, the text
// mode, text output with wrap and scroll, key input, tones and delays, on the
// emulated PC. Coordinates are 1-based; window-relative ones count from the
// current window's upper-left cell.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// The window corners: column (0-based) in the low byte, row in the high byte.
extern std::uint16_t WindowUpperLeft;
extern std::uint16_t WindowLowerRight;
// A corner of that form, each part cut to its byte; and the window's edges,
// 0-based, read from the corners.
std::uint16_t Corner(int column, int row);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();
// The attribute of everything written and cleared.
extern std::uint8_t CurrentAttr;
// Non-zero: video stores wait for the display's retrace (CGA text modes).
extern std::uint8_t SnowCheck;
// The attribute found at the cursor at start, blink bit cleared.
extern std::uint8_t StartAttr;
// The BIOS video mode, plus 256 when the screen has more than 25 rows.
extern std::uint16_t CurrentMode;

// Takes over the screen as the program finds it; call after pc::PowerOn and
// pc::Install. A mode other than 0-3 and 7 is replaced by mode 3.
void Start();

// Sets the text window; refused unless 1 <= x1 <= x2 <= columns and
// 1 <= y1 <= y2 <= rows. The cursor goes to the window's cell (1, 1).
void Window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
// Moves the cursor; a cell outside the window is ignored.
void GotoXY(std::uint8_t x, std::uint8_t y);
std::uint8_t WhereX();
std::uint8_t WhereY();
void ClrScr();
void ClrEol();
// Colour 16 or more adds blink.
void TextColor(std::uint8_t colour);
void TextBackground(std::uint8_t colour);
void NormVideo();
// Sets video mode `mode` (plus 256: the 8x8 font, 43 or 50 rows on EGA and
// VGA); the window becomes the whole screen and the colours the start ones.
void TextMode(std::uint16_t mode);

// Text output at the cursor: wraps at the window's right edge, scrolls the
// window at its bottom; 7 sounds the bell, 8 moves left, 13 to column 1,
// 10 one row down; every other byte shows as its glyph.
void Write(std::string_view text);
void WriteChar(std::uint8_t c);
// The text, then CR LF.
void WriteLn(std::string_view text = {});

// A key test that does not wait: the screen is presented only when the
// presentation's pace (pc::kPresentPaceMs) has passed since it last was.
bool KeyPressed();
// A Ctrl-Break noticed (here or during a wait for a child) ends the program:
// "^C" and exit code 255.
void CheckBreak();
// Throws away the keys typed ahead and input not yet decoded into keys.
void DiscardKeys();
// Waits for one key code; a key without a character gives 0, then its scan code.
std::uint8_t ReadKey();

void Sound(unsigned hz);
void NoSound();
void Delay(unsigned ms);

// Screen size as the console found it at start or at the last mode change.
std::uint8_t ScreenColumns();
std::uint8_t ScreenRows();

}  // namespace console
