// The call-list line rule: which lines of TOLV.LBL the label program takes,
// and which call it looks up for each. No screen or file behind it, so that
// the tools that write call lists decide by the same rule.
#pragma once

#include "dos/boundedtext.h"

namespace labrix {

struct CallEntry {
  dos::Text<6> Call;       // the bare call sign, looked up on the disc
  dos::Text<16> FullCall;  // the call as the list writes it, '/' designators kept
};

// Entries of the call table; once it is full no further line is read.
constexpr int MaxCalls = 2048;
// The line being examined: the first 40 characters of a call-list line.
extern dos::Text<40> ListLine;

// True when ListLine begins with A, K, N or W.
bool IsUsPrefix();
// Applies the call-field rules to ListLine (which it changes). True when the
// line is accepted, with `entry` filled.
bool TakeListLine(CallEntry& entry);

}  // namespace labrix
