// The call table: the calls of the call list TOLV.LBL that the US call
// database can answer, read once at start-up, and the Count screen.
#pragma once

#include <cstdint>

#include "labrix/callrule.h"

namespace labrix {

// Entries 1 to CallCount are valid; entry 0 is unused.
extern CallEntry CallTable[MaxCalls + 1];
extern std::int16_t CallCount;
// Reads TOLV.LBL into CallTable with the reading window and the limit window.
void ReadCallList();
// The Count screen of the main menu.
void ShowCount();

}  // namespace labrix
