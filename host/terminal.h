// The real PC devices on the terminal the program runs in: the display
// through ncursesw on the alternate screen, the keyboard from the terminal
// in raw mode, the speaker on ALSA and the host's clocks.
//
// Signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT restore the terminal and end
// the program by the same signal; Ctrl-Z (or SIGTSTP) suspends it with the
// terminal restored, and it redraws when continued; a resize redraws. The
// handlers only note the signal; the display and keyboard act on it at the
// next Present, key test or wait, or delay.
#pragma once

namespace terminal {

// Takes over standard input and output (both must be a terminal) and
// installs the display, keyboard, speaker and clock with pc::Install;
// pc::Halt then gives the terminal back. Returns false, with a message on
// standard error, when there is no usable terminal.
bool Start();

}  // namespace terminal
