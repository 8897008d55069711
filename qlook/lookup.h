// The lookup program: banner, opening the call database (following a path
// file), the search key, the entry lines and the two modes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/cruntime.h"
#include "qlook/calldb.h"
#include "qlook/searchkey.h"

enum LookupMode { ArgumentMode, InteractiveMode };

extern char RecordBuffer[RecordSize];
extern TextFile Database;
// Records the search covers: RecordCount, or every whole record of a
// record file that holds more.
extern std::int32_t SearchCount;

void WriteBanner();

// Opens the record file, through a path file where the database file is
// one. On failure writes the message and returns false: the program then
// ends with status 1.
bool OpenCallDatabase();

// Writes the four entry lines of the record in RecordBuffer.
void PrintEntry();

// Runs the whole program and returns its exit status: 1 when the call
// database could not be opened, 2 when a write of the output failed, else 0.
int QLook(int argc, char** argv);
