#include "labrix/calllist.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "dos/dosfile.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "screen/console.h"
#include "screen/windows.h"

namespace labrix {

CallEntry CallTable[MaxCalls + 1];
std::int16_t CallCount = 0;
dos::Text<40> ListLine;

namespace {

// Index of the first `c` in the first `limit` characters of `s`, or -1.
template <std::size_t N>
int Find(const dos::Text<N>& s, char c, std::size_t limit = N) {
  const std::size_t n = s.Length() < limit ? s.Length() : limit;
  const void* p = std::memchr(s.Data(), c, n);
  return p ? static_cast<int>(static_cast<const char*>(p) - s.Data()) : -1;
}

}  // namespace

bool IsUsPrefix() {
  if (ListLine.Empty()) return false;
  const char c = ListLine[0];
  return c == 'A' || c == 'K' || c == 'N' || c == 'W';
}

bool TakeListLine(CallEntry& entry) {
  const int first = Find(ListLine, '$');
  if (first >= 0) ListLine = dos::Text<40>(ListLine.Data() + first + 1, ListLine.Length() - first - 1);
  // The call field ends at the next '$'; a field left open counts as empty.
  const int end = Find(ListLine, '$');
  const dos::Text<40> field(ListLine.Data(), end >= 0 ? static_cast<std::size_t>(end) : 0);
  const dos::Text<16> full(field);
  if (IsUsPrefix()) {
    entry.FullCall = full;
    entry.Call = full;
    const int slash = Find(entry.Call, '/');
    if (slash >= 0) entry.Call.Truncate(static_cast<std::size_t>(slash));
    return true;
  }
  // A foreign or portable designator: the US call follows the first '/'.
  const int slash = Find(full, '/');
  if (slash < 0) return false;
  const dos::Text<6> candidate(full.Data() + slash + 1, full.Length() - slash - 1);
  ListLine = candidate;
  if (!IsUsPrefix()) return false;
  entry.Call = candidate;
  entry.FullCall = full;
  return true;
}

void ReadCallList() {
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
    CallEntry& entry = CallTable[CallCount];
    if (!TakeListLine(entry)) continue;
    console::Write("Found ");
    console::Write({entry.Call.Data(), entry.Call.Length()});
    console::WriteLn();
    ++CallCount;
  }
  --CallCount;
  dos::Close(CallListFile);
  console::Delay(1000);
  screen::CloseWindow();
  if (CallCount < MaxCalls) return;
  screen::DlgHeight = 10;
  screen::DlgWidth = 50;
  screen::DlgX = 16;
  screen::DlgY = 3;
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
