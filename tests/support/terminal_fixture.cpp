// A small program on the real terminal devices, driven by the terminal
// tests: it draws known screens into video memory, reports on descriptor 3
// what it did (a screen as 'S' + 4000 bytes of the page + cursor column and
// row, a key as 'K' + code), and waits where the tests need it to.
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "host/terminal.h"
#include "pc/pc.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/support/shot.h"

namespace {

constexpr int kReport = 3;

void Send(const void* data, std::size_t n) { [[maybe_unused]] ssize_t w = write(kReport, data, n); }

void SetCursor(int col, int row) {
  pc::Registers r;
  r.ax = 0x0200;
  r.dx = static_cast<std::uint16_t>(row << 8 | col);
  pc::VideoBios(r);
}

void Put(int col, int row, std::uint8_t code, std::uint8_t attr) {
  pc::PokeWord(pc::kColourSeg, static_cast<std::uint16_t>((row * 80 + col) * 2),
               static_cast<std::uint16_t>(attr << 8 | code));
}

// Presents the screen, then reports it.
void Show() {
  pc::GetDisplay().Present();
  const testsupport::Shot shown = testsupport::EmulatedScreen();
  char msg[1 + 4000 + 2];
  msg[0] = 'S';
  std::memcpy(msg + 1, shown.cells.data(), 4000);
  msg[4001] = static_cast<char>(shown.cursor_col - 1);
  msg[4002] = static_cast<char>(shown.cursor_row - 1);
  Send(msg, sizeof msg);
}

// Every code and every attribute, codes running along the rows and
// attributes stepping by an odd number so that all 256 appear.
void Paint(int shift = 0) {
  for (int i = 0; i < 2000; ++i)
    Put(i % 80, i / 80, static_cast<std::uint8_t>(i + shift), static_cast<std::uint8_t>((i + shift) * 37));
  SetCursor(34, 12);
}

// The label program's standard dialog over its fixed screen.
void OpenWindow() {
  screen::DlgX = 20;
  screen::DlgY = 6;
  screen::DlgWidth = 44;
  screen::DlgHeight = 10;
  screen::DlgTitle = "ERROR";
  screen::OpenDialog();
}

void WriteLine(char mark = 'I') {
  const char text[] = "/O ERROR attempting to open TEMP.DAT file.";
  console::WriteChar(static_cast<std::uint8_t>(mark));
  console::WriteLn(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pc::PowerOn();
  if (!terminal::Start()) return 1;
  console::Start();
  const char* mode = argv[1];
  if (std::strcmp(mode, "paint") == 0) {
    Paint();
    Show();
    pc::GetKeyboard().ReadCode();
    pc::AddExitText("Goodbye from the fixture.\n");
    pc::Halt(0);
  }
  if (std::strcmp(mode, "window") == 0) {
    screen::SetupScreen();
    Show();
    void (*steps[])() = {OpenWindow, [] { WriteLine(); }, screen::CloseWindow};
    for (auto step : steps) {
      pc::GetKeyboard().ReadCode();
      step();
      Show();
    }
    pc::GetKeyboard().ReadCode();
    pc::Halt(0);
  }
  if (std::strcmp(mode, "bench") == 0) {  // one step per key, 'D' when it is shown
    screen::SetupScreen();
    pc::GetDisplay().Present();
    Send("D", 1);
    for (int n = 1;; ++n) {
      switch (pc::GetKeyboard().ReadCode()) {
        case 'p':
          Paint(n);
          break;  // every cell changes
        case 'o':
          OpenWindow();
          break;
        case 'c':
          screen::CloseWindow();
          break;
        case 'l':
          WriteLine(static_cast<char>('A' + n % 26));
          break;
        case 'q':
          pc::Halt(0);
      }
      pc::GetDisplay().Present();
      Send("D", 1);
    }
  }
  if (std::strcmp(mode, "keys") == 0) {
    Show();
    for (;;) {
      const std::uint8_t code = pc::GetKeyboard().ReadCode();
      const char msg[2] = {'K', static_cast<char>(code)};
      Send(msg, 2);
      if (code == 3 && pc::GetKeyboard().TakeBreak()) Send("B", 1);
      if (code == 'q') pc::Halt(0);
    }
  }
  if (std::strcmp(mode, "write") == 0) {  // text output only, until Ctrl-C ends it
    Show();
    for (;;) console::Write("Reading data. ");
  }
  if (std::strcmp(mode, "wait") == 0) {
    Show();
    pc::GetKeyboard().ReadCode();
  } else if (std::strcmp(mode, "delay") == 0) {
    Show();
    pc::GetClock().Delay(20000);
  } else if (std::strcmp(mode, "tone") == 0) {
    Show();
    pc::GetSpeaker().Tone(440);
    pc::GetClock().Delay(20000);
  }
  pc::Halt(0);
}
