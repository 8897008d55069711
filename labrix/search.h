// The search of the callbook disc: the lookup program run once per call of
// the call table, its answer read back from the capture file, and a label
// block appended to LABRIX.LBL for every station found.
#pragma once

#include "dos/boundedtext.h"
#include "labrix/calllist.h"

namespace labrix {

// The lookup program's full path, found once per search run.
extern dos::PathText LookupPath;
// The capture-file line last read, cut to 31 characters.
extern dos::Text<31> CaptureLine;

// What a lookup's answer says of the call: line 7 of the capture file, in
// CaptureLine (CaptureAnswer), then for a found call its lines 8 to 10.
enum class Answer {
  kFound,       // anything but those below: a label block follows
  kNotFound,    // "call:"
  kNoDatabase,  // "*** C": the lookup program could not open its database
  kImproper,    // "improper format": the call is none the lookup program can look up
  kNoAddress,   // found, but lines 8 to 10 hold no name or address: no block
};
Answer CaptureAnswer();
// True when the three address lines of an answer are blank: an empty
// record's city line holds only the comma between city and state.
bool IsBlankAddress(const dos::Text<31> (&lines)[3]);

// A helper program as the label program looks for it: the executable `name`
// in the folder holding labrix itself, then along PATH (the current folder
// only where PATH names it); empty when it is nowhere (as found: relative
// where the PATH entry is).
void FindProgram(const char* name, dos::PathText& found);
// The lookup program, "qlook".
void FindLookup(dos::PathText& found);
// The capture file as the lookup's output names it: TEMP.DAT in the start
// directory ("/temp.dat" in the root).
dos::PathText CapturePath();
// Makes the start directory current again ("/" for the root); false when
// that failed.
bool ToStartDir();
// The label heading for `full_call` in the current LabelStyle.
dos::Text<24> LabelHeading(const dos::Text<16>& full_call);
// Runs the lookup program once in the disc's folder, for the empty call, as
// a search runs it, and gives what it answered (CaptureLine holds it):
// kNoDatabase when it could not open its database there. kFound when no
// answer could be read; the search meets that failure itself.
Answer AskDisc();
// One lookup and, for a found call, its label block and echo.
void SearchCall(const CallEntry& entry);
// The menu key S.
void SearchCdrom();

}  // namespace labrix
