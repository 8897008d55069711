// The two commands on the whole label file: printing it line by line between
// sprocket marks, and emptying it after a confirmation.
#pragma once

#include "dos/boundedtext.h"

namespace labrix {

// The label-sheet program of the pdf: printer, as a full path; empty when it
// is nowhere.
void FindSheetProgram(dos::PathText& sheet_program);

// The menu key P.
void PrintLabels();
// The menu key D.
void EraseLabelFile();

}  // namespace labrix
