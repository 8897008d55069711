// The label program's entry: --help and --version answered without a
// terminal, the batch run on the emulated PC with its own devices, otherwise
// the emulated PC with the real terminal, keyboard, speaker and clock behind
// it, then the program itself.
#include "host/infoword.h"
#include "host/terminal.h"
#include "labrix/batchrun.h"
#include "labrix/control.h"
#include "pc/pc.h"
#include "screen/console.h"

namespace {

constexpr const char* kUsage =
    "usage: labrix DISC [1] [N]\n"
    "       labrix --batch [--quiet] DISC [1] [N]\n"
    "       labrix --help | --version\n"
    "\n"
    "Mailing labels for US amateur radio stations. Run in the folder holding the\n"
    "call list TOLV.LBL: S looks every call up with qlook on the callbook disc in\n"
    "the folder DISC and writes the labels into LABRIX.LBL, P prints them.\n"
    "After DISC, in any order: 1 for plain label headings, N or n for no sound.\n"
    "\n"
    "Keys: C count the calls, S search, P print, L line feed, D empty LABRIX.LBL,\n"
    "Q quit; Esc then A stops a search or a print run.\n"
    "\n"
    "--batch runs a fresh mailing without a terminal: empties LABRIX.LBL, searches,\n"
    "prints and quits, and reports on standard error (--quiet: only the calls that\n"
    "got no label and how the run ended). Exit status 0 only when it printed.\n"
    "\n"
    "The printer is LABRIX_PRINTER: a file, a device, cups:QUEUE or pdf:FILE\n"
    "(/dev/lp0 by default). qlook and lblsheet are looked for beside labrix, then\n"
    "along PATH. See man labrix.\n";

}  // namespace

int main(int argc, char** argv) {
  const int answered = infoword::AnswerInfoWord(argc, argv, "labrix", kUsage);
  if (answered >= 0) return answered;
  pc::PowerOn();
  if (labrix::IsBatchRun(argc, argv)) labrix::BatchMain(argc, argv);
  if (!terminal::Start()) return 1;
  console::Start();
  labrix::SetCommandLine(argc, argv);
  labrix::MainBody();
}
