/*
 * Turns the call table into label blocks by running an outside lookup program once per call and
 * reading its answer from a capture file. SearchCdrom walks the table and hands each entry to
 * SearchCall, which moves to the disc's folder, runs the child, moves back and lets CaptureAnswer
 * judge the line left in CaptureLine. LookupPath has to be filled before a lookup is run, and
 * LastKey and StopFlag carry the operator's wish to stop between the steps. AskDisc makes the same
 * run with an empty call and writes no label.
 */
#include "labrix/search.h"

#include <cstring>
#include <string_view>

#include "dos/dosdir.h"
#include "dos/dosfile.h"
#include "dos/environment.h"
#include "dos/lookupchild.h"
#include "labrix/batchreport.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "screen/console.h"
#include "screen/windows.h"

namespace labrix {

dos::PathText LookupPath;
dos::Text<31> CaptureLine;

namespace {

// Reached not only when the capture file cannot be opened, but also when a change of folder
// failed, the child did not exit normally, or it gave a found answer with a nonzero exit code.
[[noreturn]] void CaptureFailure() {
  ExitScreen();
  FallingTone();
  ExitWith("I/O ERROR attempting to open TEMP.DAT file.", 1);
}

[[noreturn]] void AppendFailure() {
  ExitScreen();
  FallingTone();
  ExitWith("I/O ERROR attempting append to LABRIX.LBL file.", 1);
}

template <std::size_t N>
void WriteText(const dos::Text<N>& t) {
  console::Write({t.Data(), t.Length()});
}

// The path is made absolute because the child is started while the disc's folder is current, where
// a relative PATH entry would point somewhere else. LookupPath stays empty when nothing was found.
void FindLookupProgram() {
  dos::PathText found;
  FindLookup(found);
  LookupPath.Clear();
  if (!found.Empty()) dos::FExpand(found.CStr(), LookupPath);
}

// The position is set twice, first for the status line and then for the dialog. The answer is left
// in LastKey for SearchCdrom to test; WaitKey upper-cases it, so "a" aborts as well.
void AskAddMore() {
  screen::DlgX = 26;
  screen::DlgY = 25;
  screen::StatusText = "Press A to abort searching.";
  screen::ShowStatus();
  screen::DlgHeight = 5;
  screen::DlgWidth = 38;
  screen::DlgX = 21;
  screen::DlgY = 8;
  screen::DlgTitle = "Add more data??";
  Beep();
  screen::OpenDialog();
  console::TextColor(14);
  console::ClrScr();
  console::WriteLn();
  console::WriteLn("LABRIX.LBL contains data.");
  console::WriteLn("(A)bort or any key to Continue");
  WaitKey();
  screen::CloseWindow();
}

void OpenSearchWindow() {
  screen::DlgX = 25;
  screen::DlgY = 25;
  screen::StatusText = "Press Esc to abort searching.";
  screen::ShowStatus();
  screen::DlgHeight = 11;
  screen::DlgWidth = 38;
  screen::DlgX = 21;
  screen::DlgY = 8;
  screen::DlgTitle = "Searching CDROM";
  screen::OpenDialog();
  console::TextColor(15);
}

}  // namespace

// Judges by prefix only. The length test keeps memcmp inside the text: "call:" alone is 5 long and
// gives kNotFound, while an empty or 4-character line counts as kFound and is left to
// IsBlankAddress.
Answer CaptureAnswer() {
  const char* line = CaptureLine.Data();
  if (CaptureLine.Length() < 5) return Answer::kFound;
  if (std::memcmp(line, "call:", 5) == 0) return Answer::kNotFound;
  if (std::memcmp(line, "*** C", 5) == 0) return Answer::kNoDatabase;
  constexpr std::string_view kImproper = "improper format";
  if (std::string_view(line, CaptureLine.Length()).starts_with(kImproper)) return Answer::kImproper;
  return Answer::kFound;
}

// Only spaces and commas count as blank, so two empty lines and ", " give true, while ", NY" in
// the last line gives false.
bool IsBlankAddress(const dos::Text<31> (&lines)[3]) {
  for (const dos::Text<31>& line : lines) {
    for (std::size_t i = 0; i < line.Length(); ++i) {
      if (line[i] != ' ' && line[i] != ',') return false;
    }
  }
  return true;
}

void FindProgram(const char* name, dos::PathText& found) {
  dos::FSearchOwnFolder(name, found);
  if (found.Empty()) dos::FSearch(name, dos::GetEnv(dos::Setting::kPath), found);
}

void FindLookup(dos::PathText& found) { FindProgram("qlook", found); }

dos::PathText CapturePath() { return StartDir + "/temp.dat"; }

bool ToStartDir() { return dos::ChDir(StartDir.CStr()) == 0; }

// The plain form adds 8 characters, so a 16-character call fills the 24 of the result exactly. In
// the other form the '*' ends the \x0E escape; a hex digit in its place would be read as part of
// the number.
dos::Text<24> LabelHeading(const dos::Text<16>& full_call) {
  if (LabelStyle == "1") return "* * " + full_call + " * *";
  return "\x0E* " + full_call + " *";
}

void SearchCall(const CallEntry& entry) {
  console::Write("        Searching for: ");
  WriteText(entry.Call);
  console::WriteLn();
  console::WriteLn();
  // A relative CdromDrive resolves only from the start directory, so every lookup has to begin
  // there and come back.
  bool moved = dos::ChDir(CdromDrive.CStr()) == 0;
  // A lookup that could not be started has written no answer: whatever an
  // old capture file still holds is not this call's. One that was killed
  // left an answer that cannot be trusted.
  using How = dos::ChildEnd::How;
  const dos::ChildEnd end = dos::RunLookup(LookupPath, entry.Call, CapturePath());
  // A break is dealt with first, because the test below would otherwise report it as a capture
  // failure.
  if (end.how == How::kBroken) console::CheckBreak();
  // ToStartDir stands left of the && so that it runs even when the first move failed.
  moved = ToStartDir() && moved;
  if (end.how != How::kExited || !moved || dos::Reset(CaptureFile) != 0) CaptureFailure();
  for (int i = 0; i < 6; ++i) dos::ReadLn(CaptureFile);
  dos::ReadLn(CaptureFile, CaptureLine);
  const Answer answer = CaptureAnswer();
  // Refusals are taken before the exit code is looked at, so a lookup that answers "call:" with a
  // nonzero code is noted as not found and the search goes on.
  if (answer != Answer::kFound) {
    NoteAnswer(entry, answer);
    return;  // the capture file stays open until the next Reset
  }
  // A lookup that failed (its output could not be written) answered nothing.
  if (end.code != 0) CaptureFailure();
  // The block's address lines are read first, so that the whole block goes
  // to the label file in one write before anything is echoed.
  dos::Text<31> lines[3];
  // CaptureLine is overwritten here, which is why the answer was worked out and kept beforehand.
  for (dos::Text<31>& line : lines) {
    dos::ReadLn(CaptureFile, CaptureLine);
    line = CaptureLine;
  }
  // A blank label is no label: the call shows as one not found.
  if (IsBlankAddress(lines)) {
    NoteAnswer(entry, Answer::kNoAddress);
    return;
  }
  // The heading, three address lines and two empty lines make 6 lines, the kLinesPerBlock by which
  // RecordPrint counts blocks; the two must change together.
  if (dos::Append(LabelFile) != 0) AppendFailure();
  dos::WriteLn(LabelFile, LabelHeading(entry.FullCall));
  for (const dos::Text<31>& line : lines) dos::WriteLn(LabelFile, line);
  dos::WriteLn(LabelFile);
  dos::WriteLn(LabelFile);
  dos::Close(LabelFile);
  NoteAnswer(entry, answer);
  console::Write("  * * ");
  WriteText(entry.FullCall);
  console::WriteLn(" * *");
  for (const dos::Text<31>& line : lines) {
    console::Write("  ");
    WriteText(line);
    console::WriteLn();
  }
  console::WriteLn();
  dos::Close(CaptureFile);
}

// In the test after the run ToStartDir comes first, so the start directory is restored whatever
// else failed. The exit code is not looked at.
Answer AskDisc() {
  FindLookupProgram();
  const bool moved = dos::ChDir(CdromDrive.CStr()) == 0;
  const dos::ChildEnd end = dos::RunLookup(LookupPath, dos::Text<6>(), CapturePath());
  // An answer that cannot be read is the search's own failure, met there.
  if (!ToStartDir() || !moved || end.how != dos::ChildEnd::How::kExited || dos::Reset(CaptureFile) != 0) {
    return Answer::kFound;
  }
  for (int i = 0; i < 6; ++i) dos::ReadLn(CaptureFile);
  dos::ReadLn(CaptureFile, CaptureLine);
  dos::Close(CaptureFile);
  return CaptureAnswer();
}

// When the label file is empty no question is asked, and LastKey still holds the key read before
// this call.
void SearchCdrom() {
  if (dos::FileSize(LabelByteFile) > 0) AskAddMore();
  if (LastKey != 'A') {
    OpenSearchWindow();
    FindLookupProgram();
    console::ClrScr();
    // The table is used from index 1. After a stop the loop still runs to its end, but no further
    // call is looked up.
    for (int i = 1; i <= CallCount; ++i) {
      CheckAbort();
      if (!StopFlag) SearchCall(CallTable[i]);
    }
    console::WriteLn();
    console::Delay(600);
  }
  screen::CloseWindow();
  if (LastKey != 'A') RisingTone();
  // The flag is shared with the menu and print loops, so it is cleared here to end this search
  // alone.
  StopFlag = false;
}

}  // namespace labrix
