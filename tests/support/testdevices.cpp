/*
 * Moves time, keys and tones by plain bookkeeping, with no real waiting. The clock adds each delay
 * to a counter and the speaker reads that counter, so a tone lasts exactly as long as the delays
 * asked for while it sounds. The keyboard serves its buffer first and turns to the script only
 * when that is empty.
 */
#include "tests/support/testdevices.h"

#include <cstdio>
#include <cstdlib>

namespace pc::test {

void VirtualClock::Delay(unsigned ms) {
  delays_.push_back(ms);
  now_ += ms;
}

std::uint32_t VirtualClock::TimeOfDayMs() {
  constexpr std::uint64_t kDayMs = 24ull * 60 * 60 * 1000;
  return static_cast<std::uint32_t>((time_of_day_ + now_) % kDayMs);
}

bool TestKeyboard::KeyWaiting() {
  ++polls_;
  // Polls count from 1, and an entry whose number has already passed is delivered at the next
  // test.
  for (auto it = timed_.begin(); it != timed_.end();) {
    if (it->first > polls_) {
      ++it;
      continue;
    }
    buffer_.push_back(it->second);
    it = timed_.erase(it);
  }
  return !buffer_.empty();
}

std::uint8_t TestKeyboard::ReadCode() {
  if (buffer_.empty()) {
    if (script_.empty()) {
      std::fputs("test keyboard: a key is awaited but none is left in the script\n", stderr);
      std::abort();
    }
    // Taken off the script before its action runs, so the action may itself queue further presses.
    const KeyPress press = script_.front();
    script_.pop_front();
    if (press.action) press.action();
    if (press.codes.empty()) {
      // The 3 is returned directly, never buffered; the flag stays set until TakeBreak.
      break_ = true;
      return 3;
    }
    buffer_.insert(buffer_.end(), press.codes.begin(), press.codes.end());
  }
  const std::uint8_t code = buffer_.front();
  buffer_.pop_front();
  return code;
}

bool TestKeyboard::TakeBreak() {
  const bool was = break_;
  break_ = false;
  return was;
}

void TestKeyboard::Type(std::initializer_list<std::uint8_t> codes) {
  buffer_.insert(buffer_.end(), codes.begin(), codes.end());
}

void TestKeyboard::TypeText(const std::string& text) {
  for (char c : text) buffer_.push_back(static_cast<std::uint8_t>(c));
}

void TestKeyboard::PressText(const std::string& text) {
  for (char c : text) Press(static_cast<std::uint8_t>(c));
}

void RecordingSpeaker::Tone(unsigned hz) {
  // Must come before the push, since it writes the length into the last record.
  Silence();
  tones_.push_back({hz, clock_.Now(), 0});
  sounding_ = true;
}

void RecordingSpeaker::Silence() {
  // Without this, a second Silence would stretch a finished tone.
  if (!sounding_) return;
  tones_.back().length_ms = clock_.Now() - tones_.back().start_ms;
  sounding_ = false;
}

std::vector<ToneRecord> RecordingSpeaker::Tones() const {
  std::vector<ToneRecord> tones = tones_;
  if (sounding_) tones.back().length_ms = clock_.Now() - tones.back().start_ms;
  return tones;
}

void TestDisplay::Finish(const char* exit_text) {
  finished_ = true;
  finish_text_ = exit_text;
}

void TestMachine::Start(Adapter adapter) {
  PowerOn(adapter);
  Install({&display, &keyboard, &speaker, &clock});
}

void ThrowHalted(int code) { throw Halted{code}; }

}  // namespace pc::test
