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

// What line 7 of the capture file, in CaptureLine, says of the call.
enum class Answer {
  kFound,       // anything but the two below: a label block follows
  kNotFound,    // "call:"
  kNoDatabase,  // "*** C": the lookup program could not open its database
};
Answer CaptureAnswer();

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
// One lookup and, for a found call, its label block and echo.
void SearchCall(const CallEntry& entry);
// The menu key S.
void SearchCdrom();

}  // namespace labrix
