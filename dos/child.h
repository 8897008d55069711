// Running another program and waiting for it, as the DOS EXEC call did,
// without giving up the keyboard or the program's signals meanwhile.
//
// The child is started directly (no command interpreter) in a process group
// of its own, with default signal handling, nothing blocked, and none of
// this program's files open but the three standard files it is given. While
// it runs, keys typed go to the keyboard buffer; a Ctrl-Break ends the child
// and is left pending, for the caller to act on as at a key read; a signal
// that ends this program (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ends the child
// first and then the program, the terminal restored. A caller may have keys
// answered while the child goes on (the operator asked whether to abort);
// the program ending meanwhile ends the child first. Ending the child: its
// group is sent SIGTERM, then SIGKILL after kEndGraceMs, and it is reaped.
#pragma once

namespace dos {

constexpr int kEndGraceMs = 200;

struct ChildStart {
  const char* program = nullptr;  // a path: it is not searched for
  char* const* argv = nullptr;    // argv[0] first, ended by a null pointer
  // The child's standard input, output and error: a descriptor of this
  // program's (given as it is, offset and flags shared), or -1 for
  // /dev/null. A pipe is not read during the wait: give a file instead.
  int in = -1;
  int out = -1;
  int err = -1;
  // Called whenever a key waits while the child runs; it may wait for the
  // operator, the child running on. True ends the child, unless it has ended
  // by itself by then. Null: keys stay in the buffer.
  bool (*on_key)() = nullptr;
};

struct ChildEnd {
  enum class How {
    kNotStarted,  // `code` is the errno of the failed start
    kExited,      // `code` is the exit status
    kSignalled,   // `code` is the signal that ended it
    kBroken,      // Ctrl-Break: the child was ended; the break is pending
    kStopped,     // on_key asked for its end: the child was ended
  };
  How how = How::kNotStarted;
  int code = 0;
};

// Starts the child and waits for it. A paced presentation of the screen
// comes first, and a child still running after pc::kPresentPaceMs presents
// the screen then.
ChildEnd RunChild(const ChildStart& start);

}  // namespace dos
