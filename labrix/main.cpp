// The label program's entry: --help and --version answered without a
// terminal, the batch run on the emulated PC with its own devices, otherwise
// the emulated PC with the real terminal, keyboard, speaker and clock behind
// it, then the program itself.
#include "host/infoword.h"
#include "host/terminal.h"
#include "labrix/batchreport.h"
#include "labrix/batchrun.h"
#include "labrix/control.h"
#include "pc/pc.h"
#include "screen/console.h"

namespace {

// Each entry pairs an option's spelling with its help text. The last two come ready-made from
// infoword, and the table reaches the help through kHelp below.
constexpr infoword::OptionLine kOptions[] = {
    {"--batch", "runs a fresh mailing without a terminal: D, S, P and Q, reported on standard error"},
    {"--quiet", "with --batch, reports only the calls without a label, the lines not read and how the run ended"},
    infoword::kHelpLine,
    infoword::kVersionLine,
};

// The batch rows of kExits take their numbers from the enum through this cast, so a renumbered
// Ending changes the help with it. It is constexpr because kExits is built at compile time.
constexpr int Code(labrix::Ending e) { return static_cast<int>(e); }

// The optional third field is the code's printed form where one row covers a range of codes. With
// "128+N", a SIGINT (2) sent from outside ends the program with 130, while a typed Ctrl-C gives
// 255.
constexpr infoword::ExitLine kExits[] = {
    {0, "quit, or TOLV.LBL or qlook not found (the program halted); with --batch, a run that printed"},
    {1, "no DISC given, LABRIX.LBL or TOLV.LBL unusable, a lookup that gave no answer, or no usable terminal"},
    infoword::kUnwrittenLine,
    {2, "\"Runtime error NNN at SSSS:OOOO.\": a file or printer error numbered as DOS numbered it", "NNN"},
    {Code(labrix::Ending::kCallListMissing), "with --batch: TOLV.LBL is not in the current folder"},
    {Code(labrix::Ending::kLookupMissing), "with --batch: qlook is found nowhere"},
    {Code(labrix::Ending::kPrinterNotReady),
     "with --batch: the printer is not ready, or lblsheet refuses the LABRIX_SHEET options"},
    {Code(labrix::Ending::kNothingToPrint), "with --batch: nothing to print, the search wrote no label"},
    {Code(labrix::Ending::kNotEmptied), "with --batch: LABRIX.LBL cannot be emptied"},
    {Code(labrix::Ending::kNoDisc), "with --batch: DISC is not a folder, or qlook opens no call database there"},
    {203, "out of window memory"},
    {255, "Ctrl-C"},
    {128, "ended by signal N from outside (SIGHUP, SIGINT, SIGQUIT, SIGTERM), the terminal restored", "128+N"},
};

// The text states by hand what other code decides: the menu keys, the default printer and
// FindProgram's order of looking beside labrix before PATH. A change to one of those has to be
// made here too.
constexpr infoword::ProgramHelp kHelp{
    "labrix",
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
    "The printer is LABRIX_PRINTER: a file, a device, cups:QUEUE or pdf:FILE\n"
    "(/dev/lp0 by default). qlook and lblsheet are looked for beside labrix, then\n"
    "along PATH. See man labrix.\n",
    kOptions,
    kExits,
};

}  // namespace

int main(int argc, char** argv) {
  const int answered = infoword::AnswerInfoWord(argc, argv, kHelp);
  // A result of 0 or more is the exit code of an answered --help or --version; a negative one
  // means the program should run.
  if (answered >= 0) return answered;
  pc::PowerOn();
  // The machine is already powered on here, since both kinds of run need it. Nothing returns after
  // BatchMain, so it has to end the program itself; otherwise control would go on to the terminal.
  if (labrix::IsBatchRun(argc, argv)) labrix::BatchMain(argc, argv);
  if (!terminal::Start()) return 1;
  console::Start();
  // The arguments must be stored before MainBody, which takes none and never returns; that is why
  // main has no return at its end.
  labrix::SetCommandLine(argc, argv);
  labrix::MainBody();
}
