// The lookup program's search key: the call text in LineBuffer made into
// the key layout of the call database, or refused as of improper format.
// No file or console behind it, so that the tools that judge calls use it.
#pragma once

#include <cstddef>

constexpr std::size_t LineMax = 129;  // characters of LineBuffer
// Longest key LineBuffer can give: a 2-character prefix field, the digit at
// index 0 and 128 suffix characters, plus the NUL.
constexpr std::size_t SearchKeySize = 2 + LineMax + 1;

extern char LineBuffer[LineMax + 1];
extern char SearchKey[SearchKeySize];

// Builds SearchKey from the text in LineBuffer (upper-cased in place).
// Returns false for a call of improper format.
bool BuildSearchKey();
