/*
 * Takes the label program from its command line to its exit code. MainBody is the spine: it binds
 * the files, reads the options, checks and locks the files, loads the call table, runs the menu
 * until Q and then shuts down. The procedures share the Dlg fields, which must be set before each
 * OpenDialog or ShowStatus, and the global files, which must be bound before use. Failures on the
 * way end in a procedure that does not return, and the ways out here meet in ExitWith, where a
 * batch run may replace the exit code.
 */
#include "labrix/control.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "dos/displayname.h"
#include "dos/dosdir.h"
#include "dos/filelock.h"
#include "dos/printer.h"
#include "labrix/batchreport.h"
#include "labrix/calllist.h"
#include "labrix/operator.h"
#include "labrix/printing.h"
#include "labrix/search.h"
#include "pc/pc.h"
#include "screen/console.h"
#include "screen/windows.h"

namespace labrix {

dos::PathText CdromDrive;
// Empty or "1"; ParseOptions sets it.
dos::Text<1> LabelStyle;
// Empty, or "N" or "n" as typed.
dos::Text<1> SoundSwitch;
// The directory the program was started in, without a closing separator.
dos::PathText StartDir;

dos::TextFile LabelFile;
// The same file on disk as LabelFile, opened as bytes instead of text.
dos::ByteFile LabelByteFile;
dos::TextFile CaptureFile;
dos::TextFile CallListFile;

namespace {

// Counts the program's name too, so 1 means that no parameter was given.
int arg_count = 0;
char** arg_values = nullptr;
std::uint32_t rand_seed = 0;

// Opens the standard ERROR dialog of the start-up failures.
void OpenErrorDialog() {
  screen::DlgX = 15;
  screen::DlgY = 6;
  screen::DlgWidth = 60;
  screen::DlgHeight = 12;
  screen::DlgTitle = "ERROR";
  screen::OpenDialog();
  console::GotoXY(1, 2);
}

[[noreturn]] void MissingParameter() {
  screen::DlgX = 18;
  screen::DlgY = 5;
  screen::DlgWidth = 46;
  screen::DlgHeight = 7;
  screen::DlgTitle = "ERROR";
  screen::OpenDialog();
  console::WriteLn("  No CDROM drive parameter passed.");
  console::WriteLn("  Please read .DOC file.");
  console::WriteLn();
  console::WriteLn("  LABRIX G:  (where G: = Your CDROM drive)");
  console::Write("  ^^^^^^ ^^  (minimum required)");
  FallingTone();
  screen::DlgX = 32;
  screen::DlgY = 25;
  screen::StatusText = "Press any key.";
  screen::ShowStatus();
  WaitKey();
  // The frame covers columns 18 to 63 (18 + 46 - 1) and rows 5 to 11, so its interior is 19 to 62
  // by 6 to 10. These numbers must follow any change of the Dlg values above.
  console::Window(19, 6, 62, 10);  // the error window's interior again
  screen::CloseWindow();
  FallingTone();
  ExitScreen();
  ExitWith("Program Halted with ERROR code 1", 1);
}

[[noreturn]] void CallListMissing() {
  OpenErrorDialog();
  FallingTone();
  console::WriteLn("TOLV.LBL not found in current directory.");
  console::WriteLn();
  console::WriteLn("Please copy TOLV.LBL to the current directory.");
  console::WriteLn();
  console::WriteLn("Press any key");
  // Must stand after the text is written and before the window closes, because the note reads its
  // lines from the window on top. In a batch run it turns the 0 below into exit code 10.
  NoteEnding(Ending::kCallListMissing);
  WaitKey();
  console::Delay(200);
  screen::CloseWindow();
  ExitScreen();
  ExitWith("Program halted, exit code (0).", 0);
}

[[noreturn]] void LookupMissing() {
  OpenErrorDialog();
  FallingTone();
  console::WriteLn("QLook.EXE not found in PATH.");
  console::WriteLn();
  console::WriteLn("Copy QLook.exe from the CDROM to a dir in your PATH");
  console::WriteLn("like C:\\DOS subdirectory.");
  console::WriteLn();
  console::WriteLn("Press any key");
  NoteEnding(Ending::kLookupMissing);
  WaitKey();
  screen::CloseWindow();
  console::Delay(200);
  // The first close took the error window; this one takes the start-up window that StartupChecks
  // left open beneath it.
  screen::CloseWindow();
  console::Delay(200);
  ExitScreen();
  ExitWith("Program halted, exit code (0).", 0);
}

// The label file cannot be used: an error window with its `lines`, then the
// program ends with ERROR code 1.
[[noreturn]] void LabelFileRefused(std::initializer_list<const char*> lines) {
  OpenErrorDialog();
  for (const char* line : lines) console::WriteLn(line);
  console::WriteLn();
  console::WriteLn("Press any key");
  FallingTone();
  WaitKey();
  screen::CloseWindow();
  ExitScreen();
  ExitWith("Program Halted with ERROR code 1", 1);
}

// "Found " and the absolute path of `name`, as on disk.
void ShowFound(const char* name, bool line_end) {
  dos::PathText full;
  dos::FExpand(name, full);
  console::Write("Found ");
  WriteFileText(full.CStr());
  if (line_end) console::WriteLn();
}

void MenuLine(const char* key, const char* rest, bool line_end) {
  console::TextColor(14);
  console::Write(key);
  console::TextColor(15);
  console::Write(rest);
  if (line_end) console::WriteLn();
}

}  // namespace

// Keeps the pointer, not a copy: the array must outlive the parsing.
void SetCommandLine(int argc, char** argv) {
  arg_count = argc;
  arg_values = argv;
}

void BindFiles() {
  dos::Assign(LabelFile, "LABRIX.LBL");
  // Spelt as the lookup's output names it, so that both always resolve to
  // the same file, even where TEMP.DAT and temp.dat both exist. The lookup
  // could leave a link there: it is never read through one.
  dos::AssignNoLinks(CaptureFile, "temp.dat");
  // Call lists are written on Linux too, with LF line ends.
  dos::AssignPosixLines(CallListFile, "TOLV.LBL");
  dos::Assign(LabelByteFile, "LABRIX.LBL");
  // Static, so the table stays valid after this call returns.
  static const dos::OwnFile kOwnFiles[] = {
      {"LABRIX.LBL", "the label file LABRIX.LBL"},
      {"TOLV.LBL", "the call list TOLV.LBL"},
      {"temp.dat", "the capture file TEMP.DAT"},
      {"LABRIX.PRT", "the print record LABRIX.PRT"},
  };
  dos::KeepPrinterOff(kOwnFiles, std::size(kOwnFiles));
}

// Takes off one separator at most: "/home/me/" becomes "/home/me", and a bare "/" becomes empty.
void TrimStartDir() {
  const std::size_t n = StartDir.Length();
  if (n > 0 && (StartDir[n - 1] == '/' || StartDir[n - 1] == '\\')) StartDir.Truncate(n - 1);
}

void ParseOptions() {
  LabelStyle.Clear();
  SoundSwitch.Clear();
  if (arg_count < 2) MissingParameter();
  CdromDrive = arg_values[1];
  dos::KeepPrinterOffDisc(CdromDrive.CStr());
  // The options may come in either order among parameters 2 to 4; other words there are passed
  // over without a message.
  for (int i = 2; i <= 4 && i < arg_count; ++i) {
    const char* p = arg_values[i];
    if (std::strcmp(p, "1") == 0) {
      LabelStyle = "1";
    } else if (std::strcmp(p, "N") == 0 || std::strcmp(p, "n") == 0) {
      SoundSwitch = p;
    }
  }
}

void StartupChecks() {
  if (!dos::FileExists("TOLV.LBL")) CallListMissing();
  screen::DlgX = 18;
  screen::DlgY = 6;
  screen::DlgWidth = 45;
  screen::DlgHeight = 6;
  screen::DlgTitle = "Initilizing";
  screen::OpenDialog();
  ShowFound("TOLV.LBL", true);
  console::Delay(200);
  dos::PathText found;
  FindLookup(found);
  if (found.Empty()) LookupMissing();
  ShowFound(found.CStr(), true);
  console::Delay(200);
  if (dos::FileExists("LABRIX.LBL")) {
    ShowFound("LABRIX.LBL", false);
  } else {
    // Reached only when the file is missing, so labels from an earlier run are kept. Creating it
    // now also shows early that the directory can be written.
    if (dos::Rewrite(LabelFile) != 0) {
      ExitScreen();
      FallingTone();
      ExitWith("I/O ERROR attempting to create LABRIX.LBL file.", 1);
    }
    dos::Close(LabelFile);
  }
  console::Delay(800);
  screen::CloseWindow();
}

void KeepCallListApart() {
  // Labels appended to the call list would replace the calls read from it.
  if (dos::SameFile("LABRIX.LBL", "TOLV.LBL")) {
    LabelFileRefused(
        {"LABRIX.LBL is the call list TOLV.LBL: one file.", "Remove LABRIX.LBL (a link to it) and start again."});
  }
}

void LockLabelFile() {
  // No lock to be had is no failure: the label file's own errors show where it is used.
  if (dos::LockFile("LABRIX.LBL") == dos::LockResult::kHeld)
    LabelFileRefused({"LABRIX.LBL is in use by another LABRIX."});
}

void ShowMainMenu() {
  screen::DlgX = 27;
  screen::DlgY = 25;
  screen::StatusText = "Select option to perform.";
  screen::ShowStatus();
  screen::DlgX = 27;
  screen::DlgY = 7;
  screen::DlgWidth = 26;
  screen::DlgHeight = 8;
  screen::DlgTitle = "Main Menu";
  screen::OpenDialog();
  MenuLine("(C)", "ount # to search", true);
  MenuLine("(D)", "elete old LABRIX.LBL", true);
  MenuLine("(L)", "inefeed printer ", true);
  MenuLine("(P)", "rint labels", true);
  MenuLine("(S)", "earch CDROM", true);
  // Height 8 leaves six rows inside the frame, one for each option; a line end after the last
  // would scroll the first away.
  MenuLine("(Q)", "uit program", false);
}

void MenuLoop() {
  StopFlag = false;
  do {
    WaitKey();
    switch (LastKey) {
      case 'C':
        screen::CloseWindow();
        ShowCount();
        ShowMainMenu();
        break;
      case 'D':
        screen::CloseWindow();
        EraseLabelFile();
        ShowMainMenu();
        break;
      case 'L':
        // Needs no window of its own, so the menu stays open and is not redrawn.
        dos::PrinterLineFeed();
        break;
      case 'P':
        screen::CloseWindow();
        PrintLabels();
        ShowMainMenu();
        break;
      case 'S':
        screen::CloseWindow();
        SearchCdrom();
        ShowMainMenu();
        break;
      case 'Q':
        // The menu window is left open here; ShutDown closes it.
        StopFlag = true;
        break;
      default:
        Beep();
        break;
    }
  } while (!StopFlag);
}

[[noreturn]] void ShutDown() {
  dos::Erase(CaptureFile);  // a capture file that is missing or stays is no failure
  screen::CloseWindow();
  ShowGoodbye();
  RisingTone();
  FallingTone();
  ExitScreen();
  ExitWith(nullptr, 0);
}

void Randomize() { rand_seed = pc::GetClock().TimeOfDayMs(); }

// Steps the seed modulo 2^32, then scales it to 0 to n - 1 for a positive n by keeping the high
// half of seed * n. From seed 0 the first step gives 1, and Random(49) is 0; the next gives
// 134775814, and Random(49) is 6604014886 >> 32 = 1.
int Random(int n) {
  rand_seed = rand_seed * 134775813u + 1u;
  return static_cast<int>((static_cast<std::uint64_t>(rand_seed) * static_cast<unsigned>(n)) >> 32);
}

void ShowGoodbye() {
  screen::DlgX = 1;
  screen::DlgY = 25;
  screen::StatusText = "";
  screen::ShowStatus();
  screen::DlgWidth = 31;
  screen::DlgHeight = 5;
  Randomize();
  // Column 1 to 49 and row 2 to 19, so the 31 by 5 box ends at column 79 and row 23 at the
  // furthest, clear of the status line on row 25.
  screen::DlgX = static_cast<std::int16_t>(Random(80 - screen::DlgWidth) + 1);
  screen::DlgY = static_cast<std::int16_t>(Random(23 - screen::DlgHeight) + 2);
  screen::DlgTitle = "73 de QX7ZVQ";
  screen::OpenDialog();
  console::TextColor(14);
  console::ClrScr();
  console::WriteLn(" Thank You for using LABRIX!");
  console::WriteLn();
  console::Write("     Have a nice day.      ");
  console::Delay(2000);
  screen::CloseWindow();
}

void ExitScreen() {
  // Back to the full screen first, or ClrScr would clear just the current window.
  console::Window(1, 1, 80, 25);
  console::NormVideo();
  console::ClrScr();
}

// Call it after ExitScreen, which would wipe the message. The text goes both to the screen and to
// the exit text that the display gets at the end; a null message leaves neither.
void ExitWith(const char* message, int code) {
  if (message) {
    console::WriteLn(message);
    pc::AddExitText(message);
    pc::AddExitText("\n");
  }
  pc::Halt(BatchExitCode(code));
}

void WriteFileText(const char* utf8) {
  dos::PathText shown;
  dos::DisplayName(utf8, shown);
  console::Write({shown.Data(), shown.Length()});
}

// The order matters. BindFiles comes before StartupChecks, which may create LabelFile;
// StartupChecks makes sure both list files exist before they are compared and locked; and both
// refusals come before the menu can erase or extend the label file.
[[noreturn]] void MainBody() {
  dos::SetReportWriter([](const char* text) { console::Write(text); });
  dos::OpenPrinter();
  BindFiles();
  dos::GetDir(StartDir);
  TrimStartDir();
  ParseOptions();
  screen::SetupScreen();
  StartupChecks();
  KeepCallListApart();
  LockLabelFile();
  ReadCallList();
  Beep();
  ShowMainMenu();
  MenuLoop();
  ShutDown();
}

}  // namespace labrix
