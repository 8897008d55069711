// The lookup program: banner, opening the call database (following a path
// file), the search key, the entry lines and the two modes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/cruntime.h"
#include "qlook/calldb.h"

constexpr std::size_t LineMax = 129;  // characters of LineBuffer
// Longest key LineBuffer can give: a 2-character prefix field, the digit at
// index 0 and 128 suffix characters, plus the NUL.
constexpr std::size_t SearchKeySize = 2 + LineMax + 1;

enum LookupMode { ArgumentMode, InteractiveMode };

extern char LineBuffer[LineMax + 1];
extern char SearchKey[SearchKeySize];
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

// Builds SearchKey from the text in LineBuffer (upper-cased in place).
// Returns false for a call of improper format.
bool BuildSearchKey();

// Writes the four entry lines of the record in RecordBuffer.
void PrintEntry();

// Runs the whole program and returns its exit status.
int QLook(int argc, char** argv);
