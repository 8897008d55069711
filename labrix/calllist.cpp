/*
 * Fills the table of calls to look up from the call list and shows how many there are. Each line
 * goes through ListLine into TakeListLine, which fills the next free entry or turns the line down.
 * BindFiles must have assigned the list file before the reading starts.
 */
#include "labrix/calllist.h"

#include <cstdio>

#include "dos/dosfile.h"
#include "labrix/batchreport.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "screen/console.h"
#include "screen/windows.h"

namespace labrix {

CallEntry CallTable[MaxCalls + 1];
std::int16_t CallCount = 0;

void ReadCallList() {
  // While reading, CallCount is the index of the next free entry, so it runs one ahead until the
  // decrement after the loop. With 2048 calls taken it reaches 2049, which ends the loop, and
  // drops to 2048; an empty list gives 0.
  CallCount = 1;
  if (dos::Reset(CallListFile) != 0) {
    FallingTone();
    ExitScreen();
    ExitWith("I/O ERROR attempting to open TOLV.LBL file.", 1);
  }
  screen::DlgHeight = 22;
  screen::DlgWidth = 20;
  screen::DlgX = 3;
  screen::DlgY = 3;
  screen::DlgTitle = "Reading TOLV.LBL";
  screen::OpenDialog();
  while (!dos::Eof(CallListFile) && CallCount <= MaxCalls) {
    dos::ReadLn(CallListFile, ListLine);
    NoteListLine();
    CallEntry& entry = CallTable[CallCount];
    if (!TakeListLine(entry)) {
      NoteLineLeftOut();
      continue;
    }
    console::Write("Found ");
    console::Write({entry.Call.Data(), entry.Call.Length()});
    console::WriteLn();
    ++CallCount;
  }
  --CallCount;
  // A full table may have ended the reading before the end of the list.
  if (CallCount >= MaxCalls) NoteTableFull(!dos::Eof(CallListFile));
  dos::Close(CallListFile);
  console::Delay(1000);
  screen::CloseWindow();
  if (CallCount < MaxCalls) return;
  screen::DlgHeight = 10;
  screen::DlgWidth = 50;
  screen::DlgX = 16;
  screen::DlgY = 3;
  // The batch operator knows this window by its exact title and answers Enter; under another title
  // it would note an ending and quit at the menu.
  screen::DlgTitle = "Limit of 2048";
  screen::OpenDialog();
  console::TextColor(14);
  console::ClrScr();
  console::WriteLn();
  console::WriteLn(" The program limit of 2048 has been exceeded.");
  console::WriteLn(" The program will continue and process the");
  console::WriteLn(" first 2048 labels.");
  console::WriteLn();
  console::WriteLn(" Press any key to continue");
  Beep();
  console::Delay(1000);
  WaitKey();
  screen::CloseWindow();
}

void ShowCount() {
  screen::DlgHeight = 5;
  screen::DlgWidth = 30;
  screen::DlgX = 25;
  screen::DlgY = 8;
  screen::DlgTitle = "Count";
  screen::OpenDialog();
  Beep();
  char count[8];
  std::snprintf(count, sizeof count, "%d", CallCount);
  console::WriteLn();
  console::Write(" ");
  console::Write(count);
  console::WriteLn(" Calls to look up.");
  console::Delay(1000);
  screen::CloseWindow();
}

}  // namespace labrix
