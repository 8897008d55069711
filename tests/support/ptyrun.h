// Runs the terminal fixture in a pseudo-terminal and reads the screen it
// draws back through libvterm.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ptyrun {

// What the fixture reported about a screen it presented.
struct Memory {
  std::uint8_t cells[4000];
  int cursor_col = 0, cursor_row = 0;
};

struct Options {
  std::string term = "xterm-256color";
  int rows = 25, cols = 80;
  // The fixture runs in a process group of its own under a session leader
  // that reports 'Z' when it stops, as under a shell; its exit status is
  // passed on.
  bool job_control = false;
  std::string lc_all;  // when given, overrides the locale
  std::string terminfo;  // when given, the fixture's TERMINFO directory
};

class PtyRun {
 public:
  // Starts `fixture mode` on a terminal as `options` say, in the C.UTF-8
  // locale, with ALSA's default device a null sink.
  PtyRun(const std::string& fixture, const std::string& mode, const Options& options = {});
  ~PtyRun();

  // Reads the terminal's output until the fixture reports a presented
  // screen (true) or `timeout_ms` passes.
  bool AwaitScreen(Memory* memory, int timeout_ms = 5000);
  // Reads until the fixture reports a key code, or a Ctrl-Break ('B' gives -2).
  int AwaitKey(int timeout_ms = 5000);
  // Reads until the fixture reports the one-byte message `tag`.
  bool AwaitTag(char tag, int timeout_ms = 5000);
  // Reads until `done` holds; false on timeout.
  bool AwaitScreenState(const std::function<bool()>& done, int timeout_ms = 5000);
  // Waits for the fixture to end; its wait status, or -1 on timeout.
  int AwaitExit(int timeout_ms = 5000);

  void Type(const std::string& bytes);
  void Resize(int rows, int cols);
  void Kill(int sig);
  // Continues a fixture stopped under job control.
  void Continue();

  VTermScreen* Screen() { return screen_; }
  VTermState* State() { return vterm_obtain_state(vt_); }
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  // The modes of the terminal before the start and now.
  const termios& ModesBefore() const { return before_; }
  termios ModesNow() const;
  // Bytes the fixture has written to the terminal so far.
  std::size_t BytesOut() const { return bytes_out_; }
  std::string Text(int row) const;

 private:
  void Pump(int timeout_ms);
  static int OnProp(VTermProp prop, VTermValue* val, void* user);

  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t pid_ = -1, job_ = -1;
  int status_ = 0;
  bool exited_ = false;
  std::string reports_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_ = {};
  bool cursor_visible_ = true, alt_screen_ = false;
  termios before_ = {};
  std::size_t bytes_out_ = 0;
  std::string alsa_conf_;
};

// True when every cell of the page and the cursor look on `screen` as the
// display shows them: `bright` for a terminal with 16 colours, otherwise
// bright foregrounds are bold. Explains the first difference in `why`.
bool Matches(PtyRun& run, const Memory& memory, bool bright, std::string* why);

}  // namespace ptyrun
