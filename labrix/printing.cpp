#include "labrix/printing.h"

#include <cstdint>

#include "dos/displayname.h"
#include "dos/dosdir.h"
#include "dos/dosfile.h"
#include "dos/printer.h"
#include "dos/runtimeerror.h"
#include "labrix/batchreport.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "labrix/search.h"
#include "screen/console.h"
#include "screen/windows.h"

namespace labrix {

namespace {

constexpr int kNotReadyWidth = 60;

// Writes a text from outside (a file name, a system's message) cut to the
// dialog's interior, with the bytes the console would act on shown as '?'.
void WriteCut(const char* utf8) {
  dos::PathText shown;
  dos::DisplayName(utf8, shown);
  char cut[kNotReadyWidth - 2];
  std::size_t n = 0;
  for (; n < sizeof cut && n < shown.Length(); ++n) {
    const char c = shown.Data()[n];
    cut[n] = (c == 7 || c == 8 || c == 10 || c == 13) ? '?' : c;
  }
  console::Write({cut, n});
  if (n == 0 || console::WhereX() != 1) console::WriteLn();  // a full row has wrapped already
}

// The printer failed: "(R)etry or (A)bort", with the printer's name and the
// reason under the first line. True for Retry.
bool AskRetry() {
  screen::DlgX = 15;
  screen::DlgY = 6;
  screen::DlgWidth = kNotReadyWidth;
  screen::DlgHeight = 12;
  screen::DlgTitle = "ERROR";
  Beep();
  screen::OpenDialog();
  console::WriteLn("Printer not ready.");
  WriteCut(dos::PrinterName());
  WriteCut(dos::PrinterReason());
  console::WriteLn();
  console::WriteLn("(R)etry or (A)bort");
  // The report gives the name and the reason whole, not cut to the window.
  NoteEnding(Ending::kPrinterNotReady, {"Printer not ready.", dos::PrinterName(), dos::PrinterReason()});
  WaitKey();
  while (LastKey != 'R' && LastKey != 'A') {  // any other key asks again
    Beep();
    WaitKey();
  }
  screen::CloseWindow();
  return LastKey == 'R';
}

// Sends one line to the printer, asking until it is taken or the operator
// stops the run; false when stopped.
bool PrintLine(const dos::Text<255>& line) {
  while (!dos::TryPrinterLn(line)) {
    if (!AskRetry()) return false;
    dos::RetryPrinter();
  }
  return true;
}

// A key typed while the sheet program lays the run out: Esc asks, as
// between two lines, and A ends the layout. The print loop is over, so only
// this answer counts.
bool AbortLayout() {
  StopFlag = false;
  CheckAbort();
  return StopFlag;
}

// Hands the run to a printer that takes whole runs (a job, a PDF), asking
// again until it is taken or dropped.
void EndRun() {
  dos::PathText sheet_program;
  FindSheetProgram(sheet_program);
  while (!dos::EndPrintRun(sheet_program.CStr(), AbortLayout)) {
    console::CheckBreak();
    if (!AskRetry()) {
      dos::DropPrintRun();
      return;
    }
  }
}

void PrintFile() {
  if (const int error = dos::Reset(LabelFile)) dos::RunError(error);
  dos::BeginPrintRun();
  dos::Text<255> line;
  while (!dos::Eof(LabelFile) && !StopFlag) {
    CheckAbort();
    const std::uint8_t x = console::WhereX();
    const std::uint8_t y = console::WhereY();
    console::Write("o                                 o");
    console::GotoXY(static_cast<std::uint8_t>(x + 2), y);
    dos::ReadLn(LabelFile, line);
    console::Write({line.Data(), line.Length()});
    console::WriteLn();
    if (!PrintLine(line)) StopFlag = true;
  }
  EndRun();
  for (int i = 0; i < 4; ++i) console::WriteLn();
  dos::Close(LabelFile);
  console::WriteLn("Last record printed.");
}

void ShowEmptyFile() {
  console::TextColor(14);
  console::WriteLn("The file is empty.");
  console::WriteLn("There is nothing to print.");
  console::WriteLn("Use the 'S' option first.");
  console::WriteLn("Any key to continue.");
  Beep();
  NoteEnding(Ending::kNothingToPrint);
  WaitKey();
}

}  // namespace

void FindSheetProgram(dos::PathText& sheet_program) {
  dos::PathText found;
  FindProgram("lblsheet", found);
  sheet_program.Clear();
  if (!found.Empty()) dos::FExpand(found.CStr(), sheet_program);
}

void PrintLabels() {
  screen::DlgX = 26;
  screen::DlgY = 25;
  screen::StatusText = "Press Esc to abort printing.";
  screen::ShowStatus();
  screen::DlgHeight = 10;
  screen::DlgWidth = 38;
  screen::DlgX = 21;
  screen::DlgY = 8;
  screen::DlgTitle = "Printing";
  screen::OpenDialog();
  const bool has_labels = dos::FileSize(LabelByteFile) > 0;
  if (has_labels) {
    PrintFile();
  } else {
    ShowEmptyFile();
  }
  console::Delay(500);
  screen::CloseWindow();
  if (LastKey != 'A' && has_labels) RisingTone();
  StopFlag = false;
}

void EraseLabelFile() {
  screen::DlgX = 20;
  screen::DlgY = 25;
  screen::StatusText = "Any key to continue.  Y to erase file.";
  screen::ShowStatus();
  screen::DlgHeight = 6;
  screen::DlgWidth = 30;
  screen::DlgX = 25;
  screen::DlgY = 8;
  screen::DlgTitle = "New LABRIX.LBL";
  screen::OpenDialog();
  console::TextColor(14);
  Beep();
  console::Write("Are you sure?  y/N");
  console::WriteChar(8);
  WaitKey();
  if (LastKey == 'Y') {
    console::WriteLn();
    if (dos::Rewrite(LabelFile) != 0) {
      console::WriteLn("Failure resetting LABRIX.LBL");
      NoteEnding(Ending::kNotEmptied);
    } else {
      dos::Close(LabelFile);
      console::Write("Erased old LABRIX.LBL file.");
    }
    console::Delay(1000);
  }
  screen::CloseWindow();
}

}  // namespace labrix
