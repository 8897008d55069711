// The batch run's report on standard error, and the exit code it ends with.
// The program's own procedures tell it what happened through the notes, at
// the places where the design takes each branch; outside a batch run the
// notes do nothing. The report: a line when the search starts and its
// progress, then at the end what the run did (the old labels emptied, the
// call list read, the labels written), every call that got no label and
// why, and the ending: where the labels were printed, the lines of the
// window that ended the run, or the message of the design's own way out.
#pragma once

#include <string>
#include <vector>

#include "labrix/callrule.h"
#include "labrix/search.h"

namespace labrix {

// The windows that end a batch run. Those numbered are the batch run's own
// exit codes; kDesigned keeps the code the design ends with.
enum class Ending {
  kDesigned = 0,
  kCallListMissing = 10,
  kLookupMissing = 11,
  kPrinterNotReady = 12,
  kNothingToPrint = 13,
  kNotEmptied = 14,
  kNoDisc = 15,  // the disc folder is not there or holds no call database
};

// Starts the report of a batch run; `quiet` keeps it to the ending and the
// calls without a label.
void StartBatchReport(bool quiet);

// A line of the call list was read into ListLine.
void NoteListLine();
// The line just read was left out of the call table.
void NoteLineLeftOut();
// The call table is full; `lines_left` when the list goes on after the last
// line read.
void NoteTableFull(bool lines_left);
// The lookup of `entry` answered `answer` (a found call once its label is written).
void NoteAnswer(const CallEntry& entry, Answer answer);
// A window that ends the batch run is open: its lines, less the key prompts,
// are the ending's message. Only the first ending counts.
void NoteEnding(Ending ending);
// An ending that no window shows, with its message in UTF-8.
void NoteEnding(Ending ending, const std::vector<std::string>& lines);
bool EndingNoted();
// The batch run's operator answered `key` at the main menu.
void NoteCommand(char key);

// The exit code of an orderly way out that the design ends with `designed`:
// in a batch run that an ending window stopped, that ending's.
int BatchExitCode(int designed);
// The report at the end; `exit_text` is what the way out left on the exit screen.
void WriteBatchReport(const char* exit_text);
// The report of a run that signal `sig` ends.
void ReportSignal(int sig);

}  // namespace labrix
