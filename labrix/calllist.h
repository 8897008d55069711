// The call table: the calls of the call list TOLV.LBL that the US call
// database can answer, read once at start-up, and the Count screen.
#pragma once

#include <cstdint>

#include "dos/boundedtext.h"

namespace labrix {

struct CallEntry {
  dos::Text<6> Call;       // the bare call sign, looked up on the disc
  dos::Text<16> FullCall;  // the call as the list writes it, '/' designators kept
};

constexpr int MaxCalls = 2048;
// Entries 1 to CallCount are valid; entry 0 is unused.
extern CallEntry CallTable[MaxCalls + 1];
extern std::int16_t CallCount;
// The line being examined: the first 40 characters of a call-list line.
extern dos::Text<40> ListLine;

// True when ListLine begins with A, K, N or W.
bool IsUsPrefix();
// Applies the call-field rules to ListLine (which it changes). True when the
// line is accepted, with `entry` filled.
bool TakeListLine(CallEntry& entry);
// Reads TOLV.LBL into CallTable with the reading window and the limit window.
void ReadCallList();
// The Count screen of the main menu.
void ShowCount();

}  // namespace labrix
