// The print record LABRIX.PRT the label program keeps beside its label
// file: a line when D has emptied the label file, one at the end of each
// search run (the blocks it appended, and whether the disc is the sample
// disc), and one at the end of each print run (the printer as named, the
// whole blocks handed over from the label file's start and their digest).
// A record that cannot be written changes nothing the design does; a batch
// run reports it.
#pragma once

#include <cstdint>

namespace labrix {

// D emptied the label file.
void RecordErase();

// A search run begins: its first block is the one after those the label
// file holds now.
void BeginSearchRecord();
// The search appended one block.
void NoteBlockAppended();
// The search run has ended, or ends the program (also as the program's
// ending action, whichever way it ends meanwhile): its line, once.
void EndSearchRecord();

// A print run has ended with the first `lines` lines of the label file
// handed over whole.
void RecordPrint(std::int64_t lines);

}  // namespace labrix
