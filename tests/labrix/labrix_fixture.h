// The label program's procedures on the test machine: emulated screen,
// virtual clock, scripted keyboard, recording speaker, in a temporary folder
// that is the current directory, with the printer going to a file there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/testdevices.h"

namespace labrix_test {

// The screen as it was at one moment: 80 x 25 cells, character and attribute.
struct Shot {
  std::vector<std::uint8_t> cells;
  std::size_t tones = 0;  // tones sounded before it
  std::uint64_t ms = 0;   // virtual time
  int cursor_col = 1, cursor_row = 1;  // the hardware cursor
  std::string Text(int row, int first = 1, int last = 80) const;
  std::string Attrs(int row, int first = 1, int last = 80) const;
  std::uint8_t Char(int col, int row) const { return cells[((row - 1) * 80 + col - 1) * 2]; }
  std::uint8_t Attr(int col, int row) const { return cells[((row - 1) * 80 + col - 1) * 2 + 1]; }
  bool operator==(const Shot& o) const { return cells == o.cells; }
};
Shot ScreenNow();

// A display that keeps a picture of the screen each time it is brought up to
// date (before every delay, tone, key wait and the end).
class ShotDisplay final : public pc::Display {
 public:
  explicit ShotDisplay(const pc::test::RecordingSpeaker& speaker, const pc::test::VirtualClock& clock)
      : speaker_(speaker), clock_(clock) {}
  void Present() override;
  void Bell() override { ++bells; }
  void Finish(const char* exit_text) override { finish_text = exit_text; }
  std::vector<Shot> shots;
  std::string finish_text;
  int bells = 0;

 private:
  const pc::test::RecordingSpeaker& speaker_;
  const pc::test::VirtualClock& clock_;
};

// A keyboard whose keys arrive at chosen moments of a long command: a typed
// key shows up at the n-th test for a waiting key (the checks between two
// steps), a pressed key during the next wait for one; a pressed key may run
// an action first (the printer coming back on line, say).
class ScheduledKeyboard final : public pc::Keyboard {
 public:
  bool KeyWaiting() override;
  std::uint8_t ReadCode() override;
  void Discard() override { buffer_.clear(); }
  bool TakeBreak() override { return false; }
  void TypeAtPoll(int poll, std::uint8_t code) { typed_.push_back({poll, code}); }
  void Press(std::uint8_t code, std::function<void()> action = nullptr) { pressed_.push_back({code, action}); }
  int Polls() const { return polls_; }

 private:
  int polls_ = 0;
  std::vector<std::pair<int, std::uint8_t>> typed_;
  std::vector<std::pair<std::uint8_t, std::function<void()>>> pressed_;
  std::vector<std::uint8_t> buffer_;
};

class LabrixTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts `keys` in place of the scripted keyboard.
  void UseScheduledKeyboard();
  // Runs `body`; the exit code when it ends the program, -1 when it returns.
  int Run(const std::function<void()>& body);
  // The command line; argv[0] is added.
  void CommandLine(const std::vector<std::string>& params);

  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // An executable `qlook` in folder `sub` (made if missing) answering with
  // `script` (a shell script body).
  std::string MakeLookup(const std::string& sub, const std::string& script) const;
  // The tones sounded, in Hz.
  std::vector<unsigned> Tones() const;
  // The last picture for which `pred` holds; fails the test when none does.
  const Shot& LastShot(const std::function<bool(const Shot&)>& pred) const;
  const Shot& LastShot() const { return display.shots.back(); }

  std::string dir;
  std::string printer;
  pc::test::TestMachine machine;
  ScheduledKeyboard keys;
  ShotDisplay display{machine.speaker, machine.clock};
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string old_cwd;
  std::string old_path;
};

}  // namespace labrix_test
