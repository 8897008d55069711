// A real program in an 80 x 25 pseudo-terminal, its output fed into a
// terminal emulator, so that tests can type keys and read the screen as a
// user would see it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

class PtyTerminal {
 public:
  struct Cell {
    std::string ch;  // the cell's character as UTF-8 (" " for an empty cell)
    int fg = 7;      // colour numbers 0-15 as on the PC; bold raises 0-7 by 8
    int bg = 0;
    bool blink = false;
  };

  PtyTerminal();
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts argv[0] (searched along PATH) in `cwd` with the environment of
  // the test plus `env` ("NAME=value"), TERM and LANG set for the terminal.
  // `unprivileged` runs it as user and group 65534 through setpriv when the
  // test runs as root.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& env = {}, bool unprivileged = false);

  void Send(const std::string& bytes);
  // Reads output until `done` holds or `timeout_ms` passes; true when it held.
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 10000);
  // Waits until `text` shows anywhere on the screen.
  bool WaitForText(const std::string& text, int timeout_ms = 10000);
  // Waits until the program has ended; its exit code, or 128 + the signal.
  // -1 when it has not ended within the time.
  int WaitExit(int timeout_ms = 10000);
  bool Exited() const { return exit_code_ >= 0; }

  // 1-based column and row.
  std::string Row(int row) const;  // the whole row as UTF-8, trailing blanks kept
  std::string Text(int col, int row, int count) const;
  Cell At(int col, int row) const;
  std::string Screen() const;  // all rows joined by '\n', for failure messages
  int CursorCol() const;
  int CursorRow() const;
  // Everything the program wrote, raw.
  const std::string& Output() const { return output_; }

 private:
  void Pump(int wait_ms);
  void Reap();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string output_;
};
