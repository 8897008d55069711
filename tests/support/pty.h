// A real program on a pseudo-terminal, its output fed into a terminal
// emulator (libvterm): tests type keys, send signals, resize the terminal
// and read the screen as a user would see it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/shot.h"

struct VTerm;

namespace testsupport {

struct PtyOptions {
  std::string cwd;  // where it starts; empty: where the test runs
  // "NAME=value", added to the test's own environment but for its PATH: the
  // program has only the PATH given here, none when none is.
  std::vector<std::string> env;
  std::string term = "xterm-256color";
  int rows = 25, cols = 80;
  // As user and group 65534 (through setpriv) when the test runs as root.
  bool unprivileged = false;
  // Descriptor 3 is a pipe whose bytes Reports() collects.
  bool reports = false;
  // The program runs in a process group of its own under a session leader
  // that reports 'Z' on descriptor 3 each time it stops, as under a shell;
  // its exit status is passed on. Implies `reports`.
  bool job_control = false;
  // ALSA's default device writes raw samples to this file; empty: a null sink.
  std::string sound_file;
};

class Pty {
 public:
  struct Cell {
    std::string ch;  // the glyph as UTF-8
    int fg = 7;      // PC colour numbers; bold raises 0-7 by 8
    int bg = 0;
    bool blink = false;
  };

  Pty() = default;
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Starts argv[0], a full path, in the C.UTF-8 locale with LC_ALL
  // and LC_CTYPE unset, unless `options.env` sets them.
  bool Start(const std::vector<std::string>& argv, const PtyOptions& options = {});

  void Send(const std::string& bytes);
  // The new size reaches the program as SIGWINCH.
  void Resize(int rows, int cols);
  // To the program, or to its job under job control.
  void Kill(int sig);
  // Continues a job stopped under job control.
  void Continue();

  // Takes in what the program has written, waiting up to `wait_ms` for it.
  void Take(int wait_ms = 0) { Pump(wait_ms); }
  // Reads output until `done` holds (true) or `timeout_ms` passes.
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000);
  // Until `text` shows anywhere on the screen.
  bool WaitForText(const std::string& text, int timeout_ms = 10000);
  // Until the program has ended: its exit code, or 128 + the signal that
  // ended it; -1 when it has not ended within the time.
  int WaitExit(int timeout_ms = 10000);
  bool Exited() const { return exit_code_ >= 0; }
  // The signal that ended the program; 0 when it exited.
  int Signal() const { return signal_; }
  // Until the next report not yet taken is `tag`; takes it.
  bool WaitReport(char tag, int timeout_ms = 5000);
  // The reports not yet taken.
  std::string& Reports() { return reports_; }

  Shot Now() const { return VtermScreen(vt_); }
  // 1-based column and row; the row as glyphs, trailing blanks kept.
  std::string Row(int row) const { return Now().Glyphs(row); }
  std::string Text(int col, int row, int count) const { return Now().Glyphs(row, col, col + count - 1); }
  Cell At(int col, int row) const;
  // Every row, for failure messages.
  std::string Screen() const { return Now().Picture(); }
  int CursorCol() const { return Now().cursor_col; }
  int CursorRow() const { return Now().cursor_row; }
  VTerm* Vterm() const { return vt_; }
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  // The terminal's modes before the start and now.
  const termios& ModesBefore() const { return before_; }
  termios ModesNow() const;
  // Everything the program wrote to the terminal, raw.
  const std::string& Output() const { return output_; }

 private:
  void Pump(int wait_ms);
  void Reap();

  VTerm* vt_ = nullptr;
  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t pid_ = -1, job_ = -1;
  int exit_code_ = -1, signal_ = 0;
  bool cursor_visible_ = true, alt_screen_ = false;
  bool* flags_[2] = {};  // where the terminal's property callback writes
  termios before_ = {};
  std::string output_, reports_;
  ScratchDir sound_dir_;
};

}  // namespace testsupport
