// The signals that end a program running without a terminal: SIGTERM,
// SIGHUP, SIGINT and SIGQUIT are only noted by their handler, and acted on
// where the program looks for them: between two steps of its work, and
// while it waits for a child or a device. A signal the program was started
// ignoring (SIGHUP under nohup, SIGINT in a shell's background job) stays
// ignored. SIGCHLD wakes a wait for a child where no descriptor tells of its
// end.
#pragma once

#include "pc/pc.h"

namespace endsignals {

// Installs the handlers. Called once, before the first child starts.
void Catch();

// The ending signal noted first, 0 while none has come. Never blocks.
int Pending();

// Waits up to `ms` (-1: no limit) until `fd` is readable (fd -1: until a
// child of the program ends): kReady; kSignal as soon as an ending signal
// is pending; otherwise kTimeout.
pc::Keyboard::Wake Wait(int fd, int ms);

// Ends the program by `sig` with its default action, so that whoever
// started it sees the signal; exit code 128 + sig where that action is not
// to end.
[[noreturn]] void Raise(int sig);

}  // namespace endsignals
