// The label program's spine: its program-wide values, the command line, the
// start-up checks, the main menu, the shut-down and every way out.
#pragma once

#include "dos/boundedtext.h"
#include "dos/dosfile.h"

namespace labrix {

// The first parameter as typed: the directory holding the callbook disc.
extern dos::PathText CdromDrive;
extern dos::Text<1> LabelStyle;   // "1": plain label headings
extern dos::Text<1> SoundSwitch;  // "N" or "n": every cue silent
// The directory current at start, without a trailing '/'; empty in the root.
extern dos::PathText StartDir;

extern dos::TextFile LabelFile;      // LABRIX.LBL
extern dos::ByteFile LabelByteFile;  // LABRIX.LBL, for its size
extern dos::TextFile CaptureFile;    // TEMP.DAT, in the start directory
extern dos::TextFile CallListFile;   // TOLV.LBL

// The command line the program was started with.
void SetCommandLine(int argc, char** argv);

// The start-up order, the menu loop and the shut-down. Never returns.
[[noreturn]] void MainBody();

void BindFiles();
void TrimStartDir();
void ParseOptions();
void StartupChecks();
// Ends the program, before anything is written, when the label file is the
// call list (a link or a hard link to it).
void KeepCallListApart();
// Takes the label file's lock for the rest of the run, or ends the program
// when another instance holds it.
void LockLabelFile();
void ShowMainMenu();
void MenuLoop();
[[noreturn]] void ShutDown();
void ShowGoodbye();

// The exit screen: the whole screen as text window in the start-up colours,
// cleared, the cursor at the upper-left corner.
void ExitScreen();
// Writes `message` (if any) and a line end on the exit screen, leaves it for
// the ordinary screen too, and ends the program with `code`.
[[noreturn]] void ExitWith(const char* message, int code);
// The closing window's random place: seeds from the time of day.
void Randomize();
int Random(int n);  // 0 to n - 1
// Writes a UTF-8 text from the file system as code page 437, '?' where the
// code page has no such character.
void WriteFileText(const char* utf8);

}  // namespace labrix
