// The label program's entry: the emulated PC with the real terminal,
// keyboard, speaker and clock behind it, then the program itself.
#include "host/terminal.h"
#include "labrix/control.h"
#include "pc/pc.h"
#include "screen/console.h"

int main(int argc, char** argv) {
  pc::PowerOn();
  if (!terminal::Start()) return 1;
  console::Start();
  labrix::SetCommandLine(argc, argv);
  labrix::MainBody();
}
