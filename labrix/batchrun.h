// The batch run, `labrix --batch [--quiet] DISC [the rest of the command
// line]`: what an operator does for a fresh mailing (D answered Y, S, P, Q),
// through the program's own commands and windows on the emulated screen,
// with no terminal. Its devices: a display that shows nothing and gives the
// report at the end, the PC's silent speaker, a clock that does not wait,
// and an operator at the keyboard who answers each key wait by the window
// that is open. No key is ever waiting for a test, so nothing is typed
// ahead and no search or print run is asked to stop. The signals that end
// a program end the run, a running lookup or sheet program first.
#pragma once

namespace labrix {

// True for a command line whose first word is --batch.
bool IsBatchRun(int argc, char** argv);

// Runs the batch run on the command line `main` got; never returns. Called
// after pc::PowerOn.
[[noreturn]] void BatchMain(int argc, char** argv);

}  // namespace labrix
