#include "labrix/batchrun.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dos/dosdir.h"
#include "dos/printer.h"
#include "host/endsignals.h"
#include "host/errorstream.h"
#include "labrix/batchreport.h"
#include "labrix/control.h"
#include "labrix/printing.h"
#include "labrix/search.h"
#include "pc/pc.h"
#include "screen/console.h"
#include "screen/windows.h"

namespace labrix {
namespace {

constexpr std::uint8_t kEnter = 13;
// The commands of a fresh mailing, in order; Q alone once an ending is noted.
constexpr char kCommands[] = {'D', 'S', 'P', 'Q'};

// A signal that ends the program, noted meanwhile, ends the run here.
void ServeSignals() {
  if (const int sig = endsignals::Pending()) {
    ReportSignal(sig);
    pc::RunEndingAction();  // as any other way out does
    endsignals::Raise(sig);
  }
}

// The title of the window on top, without the blanks around it.
std::string_view TopTitle() {
  const screen::WindowRecord* w = screen::WindowTop;
  if (w == nullptr) return {};
  std::string_view title(reinterpret_cast<const char*>(w->Title + 1), w->Title[0]);
  while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
  while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
  return title;
}

// The disc folder, as the lookups will enter it, and its call database
// there, as the lookup program opens it (through a path file too).
void CheckDisc() {
  dos::PathText shown;
  dos::FExpand(CdromDrive.CStr(), shown);
  if (shown.Empty() || (CdromDrive.Length() >= 2 && CdromDrive[1] == ':')) shown = CdromDrive;
  const std::string folder = "The disc folder " + std::string(shown.CStr());
  const int error = dos::ChDir(CdromDrive.CStr());
  if (error != 0) {
    const char* why = error == dos::kAccessDenied          ? " cannot be entered."
                      : dos::FileExists(CdromDrive.CStr()) ? " is a file, not a folder."
                                                           : " does not exist.";
    NoteEnding(Ending::kNoDisc, {folder + why});
    return;
  }
  ToStartDir();
  if (AskDisc() == Answer::kNoDatabase) {
    const std::string said(CaptureLine.Data(), CaptureLine.Length());
    NoteEnding(Ending::kNoDisc, {folder + " holds no call database qlook can open: \"" + said + "\""});
  }
}

// What would fail only after the label file is emptied and every call
// looked up ends the run first: the disc, a printer device that did not
// open (it is not waited for), sheet options the sheet program refuses.
void CheckBeforeErasing() {
  CheckDisc();
  if (dos::PrinterDeviceDown() || dos::PrinterRefusedUnopened()) {
    NoteEnding(Ending::kPrinterNotReady, {"Printer not ready.", dos::PrinterName(), dos::PrinterReason()});
  }
  dos::PathText sheet_program;
  FindSheetProgram(sheet_program);
  if (!EndingNoted() && !dos::CheckSheetOptions(sheet_program.CStr())) {
    NoteEnding(Ending::kPrinterNotReady, {"Printer not ready.", dos::PrinterName(), dos::PrinterReason()});
  }
}

class Operator final : public pc::Keyboard {
 public:
  bool KeyWaiting() override {
    ServeSignals();
    return false;
  }
  std::uint8_t ReadCode() override {
    ServeSignals();
    return Answer();
  }
  void Discard() override {}
  bool TakeBreak() override {
    ServeSignals();
    return false;
  }
  Wake WaitOutside(int fd, int ms) override { return endsignals::Wait(fd, ms); }
  void EndBySignal() override { ServeSignals(); }

 private:
  std::uint8_t Answer() {
    const std::string_view title = TopTitle();
    if (title == "Main Menu") return MenuKey();
    if (title == "New LABRIX.LBL") return 'Y';
    // The limit window: the run goes on with the calls taken. Labels found
    // in the label file just emptied were added meanwhile: the search adds
    // after them.
    if (title == "Limit of 2048" || title == "Add more data??") return kEnter;
    // Any other window that waits for a key ends or stops the run: it is
    // answered as the abort it offers, or as any key.
    if (!EndingNoted()) NoteEnding(Ending::kDesigned);
    return 'A';
  }

  std::uint8_t MenuKey() {
    if (next_ == 0) CheckBeforeErasing();
    const char key = EndingNoted() || next_ == sizeof kCommands - 1 ? 'Q' : kCommands[next_++];
    NoteCommand(key);
    return static_cast<std::uint8_t>(key);
  }

  std::size_t next_ = 0;
};

// Shows nothing; at the end, the report.
class ReportDisplay final : public pc::Display {
 public:
  void Present() override {}
  void Bell() override {}
  void Finish(const char* exit_text) override { WriteBatchReport(exit_text); }
};

}  // namespace

bool IsBatchRun(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--batch") == 0; }

void BatchMain(int argc, char** argv) {
  int first = 2;  // the design's first parameter
  const bool quiet = first < argc && std::strcmp(argv[first], "--quiet") == 0;
  if (quiet) ++first;
  static ReportDisplay display;
  static Operator keyboard;
  errorstream::HoldStandardFiles();
  endsignals::Catch();
  pc::Install({&display, &keyboard, nullptr, nullptr});  // the PC's silent speaker and clock
  console::Start();
  StartBatchReport(quiet);
  // The design's command line: the program's name, then DISC and the rest.
  argv[first - 1] = argv[0];
  SetCommandLine(argc - first + 1, argv + first - 1);
  MainBody();
}

}  // namespace labrix
