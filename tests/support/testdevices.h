// Test backends of the PC devices, for in-process tests of the programs'
// logic: a scripted keyboard, a virtual clock, a speaker that records its
// tones on that clock, and a display that counts what it is asked to do.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"

namespace pc::test {

// Delay advances virtual time at once; nothing ever waits.
class VirtualClock final : public Clock {
 public:
  void Delay(unsigned ms) override;
  std::uint32_t TimeOfDayMs() override;
  // Virtual milliseconds since the clock was made.
  std::uint64_t Now() const { return now_; }
  // The time of day at virtual time 0; it then runs on with Now().
  void SetTimeOfDay(std::uint32_t ms) { time_of_day_ = ms; }
  // Every delay asked for, in order.
  const std::vector<unsigned>& Delays() const { return delays_; }

 private:
  std::uint64_t now_ = 0;
  std::uint32_t time_of_day_ = 0;
  std::vector<unsigned> delays_;
};

// Keys come in two ways. Typed keys are in the buffer already: KeyWaiting
// sees them and Discard throws them away; a key typed at a poll enters the
// buffer at that test for a waiting key (the checks between two steps of a
// long command). Pressed keys wait in a script and one press enters the
// buffer each time the program waits in ReadCode with the buffer empty, so
// a key pressed "after" a discard survives it; a press may run an action
// first (the printer coming back on line, say). A read with the buffer and
// the script both empty is a broken test: it aborts.
class TestKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override;
  std::uint8_t ReadCode() override;
  void Discard() override { buffer_.clear(); }
  bool TakeBreak() override;
  // A break typed before the wait ends it at once; otherwise a plain wait.
  Wake WaitOutside(int fd, int ms) override { return break_ ? Wake::kBreak : WaitOnFd(fd, ms); }

  // Codes already in the buffer.
  void Type(std::initializer_list<std::uint8_t> codes);
  void TypeText(const std::string& text);
  // `code` entering the buffer at the `poll`-th test for a waiting key.
  void TypeAtPoll(int poll, std::uint8_t code) { timed_.push_back({poll, code}); }
  // Ctrl-Break pressed now.
  void TypeBreak() { break_ = true; }
  // One key press, entering the buffer at the next wait: one code, or 0 and
  // a scan code for a key without a character; `action` runs as it is pressed.
  void Press(std::uint8_t code, std::function<void()> action = nullptr) { script_.push_back({{code}, action}); }
  void PressScan(std::uint8_t scan) { script_.push_back({{0, scan}, nullptr}); }
  // One press per character.
  void PressText(const std::string& text);
  // Ctrl-Break pressed during a wait: that ReadCode returns 3.
  void PressBreak() { script_.push_back({}); }
  // Presses not yet delivered.
  std::size_t PressesLeft() const { return script_.size(); }
  // Tests for a waiting key so far.
  int Polls() const { return polls_; }

 private:
  struct KeyPress {
    std::vector<std::uint8_t> codes;  // none for Ctrl-Break
    std::function<void()> action;
  };
  std::deque<std::uint8_t> buffer_;
  std::deque<KeyPress> script_;
  std::vector<std::pair<int, std::uint8_t>> timed_;
  int polls_ = 0;
  bool break_ = false;
};

// One tone as it sounded: from `start_ms` for `length_ms` of virtual time.
struct ToneRecord {
  unsigned hz;
  std::uint64_t start_ms;
  std::uint64_t length_ms;
  bool operator==(const ToneRecord&) const = default;
};

class RecordingSpeaker final : public Speaker {
 public:
  explicit RecordingSpeaker(const VirtualClock& clock) : clock_(clock) {}
  void Tone(unsigned hz) override;
  void Silence() override;
  void Drain() override { ++drains_; }
  // Every tone so far; one still sounding is given its length up to now.
  std::vector<ToneRecord> Tones() const;
  bool Sounding() const { return sounding_; }
  int Drains() const { return drains_; }

 private:
  const VirtualClock& clock_;
  std::vector<ToneRecord> tones_;
  bool sounding_ = false;
  int drains_ = 0;
};

class TestDisplay final : public Display {
 public:
  void Present() override { ++presents_; }
  // Pacing is the real display's; here each paced call is only counted.
  void PresentPaced() override { ++paced_; }
  void Bell() override { ++bells_; }
  void Finish(const char* exit_text) override;
  int Presents() const { return presents_; }
  int PacedPresents() const { return paced_; }
  int Bells() const { return bells_; }
  bool Finished() const { return finished_; }
  const std::string& FinishText() const { return finish_text_; }

 private:
  int presents_ = 0;
  int paced_ = 0;
  int bells_ = 0;
  bool finished_ = false;
  std::string finish_text_;
};

// All four test devices, installed together; uninstalled when it goes.
struct TestMachine {
  TestMachine() = default;
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;
  ~TestMachine() { Install({}); }
  TestDisplay display;
  TestKeyboard keyboard;
  VirtualClock clock;
  RecordingSpeaker speaker{clock};
  // pc::PowerOn(adapter), then pc::Install of these devices.
  void Start(Adapter adapter = Adapter::kVga);
};

// A halt hook for tests: throws Halted with the exit code.
struct Halted {
  int code;
};
[[noreturn]] void ThrowHalted(int code);

}  // namespace pc::test
