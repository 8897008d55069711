#include "labrix/batchreport.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "dos/lookupchild.h"
#include "dos/printer.h"
#include "host/cp437.h"
#include "host/errorstream.h"
#include "labrix/calllist.h"
#include "labrix/control.h"
#include "pc/pc.h"
#include "screen/windows.h"

namespace labrix {
namespace {

// The key prompts of the ending windows: the batch run answers them itself.
constexpr std::string_view kPrompts[] = {"Press any key", "(R)etry or (A)bort", "Any key to continue.",
                                         "Are you sure?  y/N"};
constexpr int kBarCells = 30;

bool batch = false;
bool quiet = false;
bool bar = false;     // progress as a bar redrawn in place, not a line every 10 %
bool bar_up = false;  // the bar is on standard error's last line

// The call list.
int lines_read = 0;
dos::Text<40> line_read;  // ListLine as read, before the call rule cut it
// The line of the call list each CallTable entry came from; indexed from 1 as CallCount counts, so
// slot 0 stays unused.
int entry_line[MaxCalls + 1];
int left_out = 0;
bool list_read = false;
bool lines_unread = false;

// The commands.
char command = 0;  // the last one answered at the menu
bool emptied = false;
bool searching = false;
bool printed = false;
int looked_up = 0;
int labels = 0;
int not_found = 0;
int no_database = 0;
int improper = 0;
int no_address = 0;
int tenths_shown = 0;

// A call without a label: its line of the call list and what to say of it.
struct NoLabel {
  int line;
  std::string text;
};
std::vector<NoLabel> no_label;

bool ending_noted = false;
Ending ending = Ending::kDesigned;
std::vector<std::string> ending_lines;  // UTF-8
bool ended_by_window = false;           // the way out followed an ending window

// The result is cut at 159 bytes, so text of unknown length is better joined on outside, as
// NoLabels does.
std::string Format(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Count(int n, const char* one, const char* many) { return Format("%d %s", n, n == 1 ? one : many); }

// Screen text (code page 437) as UTF-8.
std::string FromScreen(std::string_view text) {
  std::string out;
  for (const char c : text) out += cp437::GlyphUtf8(static_cast<std::uint8_t>(c));
  return out;
}

// Text from a file of unknown encoding, its control bytes and upper half shown as '?'.
std::string Plain(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Holds whether char is signed or not: byte E9h is either -23, below the blank, or 233, above
    // the tilde.
    if (c < ' ' || c > '~') c = '?';
  }
  return out;
}

// UTF-8 text from outside (a name the user gave, a system's reason) whole,
// its control bytes shown as '?', so that it stays one line of the report.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if ((c >= 0 && c < ' ') || c == 0x7F) c = '?';
  }
  return out;
}

// Goes back to the first column and erases to the end of the line, so the next text takes the
// bar's place instead of running on behind it. The next ShowProgress draws the bar again.
void ClearBar() {
  if (!bar_up) return;
  errorstream::Write("\r\033[K");
  bar_up = false;
}

void Line(const std::string& text) {
  ClearBar();
  errorstream::Write("labrix: " + text + "\n");
}

// The test of `total` also guards the divisions below. With 45 of 120 calls looked up the bar has
// 45 * 30 / 120 = 11 cells filled.
void ShowProgress() {
  const int total = CallCount;
  if (quiet || total <= 0) return;
  if (bar) {
    const int filled = looked_up * kBarCells / total;
    errorstream::Write(Format("\rlabrix: [%s%s] %d of %d", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                              std::string(static_cast<std::size_t>(kBarCells - filled), ' ').c_str(), looked_up,
                              total));
    bar_up = true;
    return;
  }
  // A line is written only when the tenth changes: 3 calls give tenths 3, 6 and 10, so three
  // lines, with 33%, 66% and 100%. Tenth 0 is never written, as tenths_shown starts there.
  const int tenths = looked_up * 10 / total;
  if (tenths == tenths_shown) return;
  tenths_shown = tenths;
  Line(Format("%d%% (%d of %d calls looked up)", looked_up * 100 / total, looked_up, total));
}

bool IsPrompt(std::string_view line) {
  return std::find(std::begin(kPrompts), std::end(kPrompts), line) != std::end(kPrompts);
}

// The interior of the window on top as the screen shows it: its lines with
// trailing blanks dropped, the empty ones and the key prompts left out, and
// the indent they all share taken away.
std::vector<std::string> TopWindowLines() {
  std::vector<std::string> lines;
  const screen::WindowRecord* w = screen::WindowTop;
  if (w == nullptr) return lines;
  // A corner holds the row in its high byte and the column in its low byte; one step inward leaves
  // the frame out. 050Ah is row 5, column 10, so the interior starts at row 6, column 11.
  const int left = (w->FrameUpperLeft & 0xFF) + 1, top = (w->FrameUpperLeft >> 8) + 1;
  const int right = (w->FrameLowerRight & 0xFF) - 1, bottom = (w->FrameLowerRight >> 8) - 1;
  const int columns = pc::PeekWord(pc::kBiosSeg, pc::kBdaColumns);
  const std::uint16_t page = pc::PeekWord(pc::kBiosSeg, pc::kBdaPageStart);
  for (int r = top; r <= bottom; ++r) {
    std::string line;
    for (int c = left; c <= right; ++c) {
      // Two bytes a cell, the character first: on 80 columns row 6, column 11 lies (6 * 80 + 11) *
      // 2 = 982 bytes into the page. The cast wraps the offset within the segment.
      const auto cell = static_cast<std::uint16_t>(page + (r * columns + c) * 2);
      line += static_cast<char>(pc::PeekByte(pc::ActiveSegment(), cell));
    }
    // On a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    const std::size_t text = line.find_first_not_of(' ');
    // The empty test must stand first: `text` is npos for an empty line, and substr would throw.
    if (!line.empty() && !IsPrompt(std::string_view(line).substr(text))) lines.push_back(line);
  }
  std::size_t indent = std::string::npos;
  for (const std::string& line : lines) indent = std::min(indent, line.find_first_not_of(' '));
  // No blank line was kept, so `indent` is a real column whenever this loop has a line to cut.
  for (std::string& line : lines) line.erase(0, indent);
  return lines;
}

void NoteNoLabel(int line, const std::string& text) { no_label.push_back({line, text}); }

void UnreadLines() {
  if (!lines_unread) return;
  Line(Format("TOLV.LBL: the lines from line %d on were not read: at most %d calls are taken", lines_read + 1,
              MaxCalls));
}

void Summary() {
  if (emptied) Line("LABRIX.LBL emptied of its old labels");
  if (list_read) {
    Line(Format("TOLV.LBL: %s read, %s taken, %d left out", Count(lines_read, "line", "lines").c_str(),
                Count(CallCount, "call", "calls").c_str(), left_out));
  }
  UnreadLines();
  if (!searching) return;
  std::string done =
      looked_up == CallCount ? Count(looked_up, "call", "calls") : Format("%d of %d calls", looked_up, CallCount);
  done += " looked up: " + Count(labels, "label", "labels") + " written to LABRIX.LBL";
  if (not_found > 0) done += Format(", %d not on the disc", not_found);
  if (no_database > 0) done += Format(", %d without an answer from the disc's database", no_database);
  if (improper > 0) done += Format(", %d not a call qlook can look up", improper);
  if (no_address > 0) done += Format(", %d with no address on the disc", no_address);
  Line(done);
}

void NoLabels() {
  // Lines left out and calls without an answer are noted at different moments, so the vector need
  // not be in list order.
  std::stable_sort(no_label.begin(), no_label.end(),
                   [](const NoLabel& a, const NoLabel& b) { return a.line < b.line; });
  for (const NoLabel& n : no_label) Line(Format("no label: line %d, ", n.line) + n.text);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "a signal";
  }
}

}  // namespace

void StartBatchReport(bool quiet_report) {
  batch = true;
  quiet = quiet_report;
  // The bar needs a terminal to redraw on; elsewhere progress comes as whole lines.
  bar = errorstream::IsTerminal();
}

void NoteListLine() {
  if (!batch) return;
  ++lines_read;
  line_read = ListLine;
  // The slot is the entry CallCount names at this moment; a later line noted under the same
  // CallCount overwrites it. The test keeps the index inside the array.
  if (CallCount >= 1 && CallCount <= MaxCalls) entry_line[CallCount] = lines_read;
}

void NoteLineLeftOut() {
  if (!batch) return;
  ++left_out;
  const std::string line = Plain({line_read.Data(), line_read.Length()});
  NoteNoLabel(lines_read, Format("\"%s\": left out, not a US call (A, K, N or W)", line.c_str()));
}

void NoteTableFull(bool lines_left) {
  if (batch) lines_unread = lines_left;
}

void NoteAnswer(const CallEntry& entry, Answer answer) {
  if (!batch) return;
  ++looked_up;
  // The call as the list gives it, and what the lookup program was given
  // where that differs: the call before a '/' or a blank.
  std::string call = Plain({entry.FullCall.Data(), entry.FullCall.Length()});
  const std::string_view word = dos::FirstLookupWord(entry.Call.Data(), entry.Call.Length());
  if (entry.FullCall.Empty()) {
    call = "an empty call (its call field has no closing $)";
  } else if (word != std::string_view(entry.FullCall.Data(), entry.FullCall.Length())) {
    call += " (looked up as " + Plain(word) + ")";
  }
  const int line = entry_line[&entry - CallTable];
  switch (answer) {
    case Answer::kFound:
      ++labels;
      break;
    case Answer::kNotFound:
      ++not_found;
      NoteNoLabel(line, call + ": not on the disc");
      break;
    case Answer::kNoDatabase:
      ++no_database;
      NoteNoLabel(line, call + ": the disc's database could not be opened");
      break;
    case Answer::kImproper:
      ++improper;
      NoteNoLabel(line, call + ": not a call qlook can look up (improper format)");
      break;
    case Answer::kNoAddress:
      ++no_address;
      NoteNoLabel(line, call + ": its entry on the disc has no name or address");
      break;
  }
  ShowProgress();
}

// Reads the window from video memory, so it must be called while the window still stands on top.
// Trimming is done on code page 437 bytes, one per cell, and only then is the text turned into
// UTF-8.
void NoteEnding(Ending noted) {
  std::vector<std::string> lines;
  for (const std::string& line : TopWindowLines()) lines.push_back(FromScreen(line));
  NoteEnding(noted, lines);
}

void NoteEnding(Ending noted, const std::vector<std::string>& lines) {
  if (!batch || ending_noted) return;
  ending_noted = true;
  ending = noted;
  for (const std::string& line : lines) ending_lines.push_back(OneLine(line));
}

bool EndingNoted() { return ending_noted; }

// Settles the command before this one, then remembers the new one: with D and then S, `emptied`
// becomes true when S arrives. The last command is therefore never counted as done. `batch` is not
// looked at here.
void NoteCommand(char key) {
  // A command that came back to the menu without an ending did its work.
  if (!ending_noted && command == 'D') emptied = true;
  if (!ending_noted && command == 'P') printed = true;
  list_read = true;
  command = key;
  if (key != 'S') return;
  searching = true;
  if (quiet) return;
  Line("looking up " + Count(CallCount, "call", "calls") + " on " + CdromDrive.CStr());
  // Draws the empty bar at once; without a bar this writes nothing, since the tenth is still 0.
  ShowProgress();
}

int BatchExitCode(int designed) {
  if (!batch || !ending_noted) return designed;
  ended_by_window = true;
  // Any ending but kDesigned is itself the exit code, by its enum value.
  return ending == Ending::kDesigned ? designed : static_cast<int>(ending);
}

void WriteBatchReport(const char* exit_text) {
  if (quiet) {
    UnreadLines();  // what was never looked at is no ending's detail
  } else {
    Summary();
  }
  NoLabels();
  for (const std::string& line : ending_lines) Line(line);
  if (!ended_by_window) {
    for (std::string_view text = exit_text; !text.empty();) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      Line(FromScreen(text.substr(0, end)));
      text.remove_prefix(std::min(end + 1, text.size()));
    }
  }
  if (!printed) return;
  Line(Count(labels, "label", "labels") + " printed to " + OneLine(dos::PrinterName()));
  const char *queue, *driver;
  if (dos::PrinterQueueDriver(queue, driver)) {
    Line("the CUPS queue " + OneLine(queue) + " is not a raw queue: its driver (" + OneLine(driver) +
         "), not the label printer, made the pages of the label bytes");
  }
}

void ReportSignal(int sig) {
  std::string text = Format("ended by %s", SignalName(sig));
  if (command == 'S' && !ending_noted) {
    // `looked_up` counts finished calls, so the one under way is the next: 4 done of 10 gives call
    // 5. The cap keeps it at 10 once all are done.
    text += Format(" while looking up call %d of %d; the labels written so far stay in LABRIX.LBL",
                   std::min(looked_up + 1, static_cast<int>(CallCount)), CallCount);
  } else if (command == 'P' && !ending_noted) {
    text += " while printing";
  }
  Line(text);
}

}  // namespace labrix
