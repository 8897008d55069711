// The host's clocks behind the PC clock: delays on the monotonic clock, the
// time of day from the real-time clock.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace realclock {

// The monotonic clock, in microseconds and in milliseconds: the one clock of
// delays, deadlines and sound.
std::uint64_t NowUs();
std::uint64_t NowMs();

class RealClock final : public pc::Clock {
 public:
  // Waits at most `ms` milliseconds and may return early; the terminal
  // passes its own wait so that signals and keys are seen during a delay.
  using Waiter = void (*)(unsigned ms);
  explicit RealClock(Waiter wait = nullptr) : wait_(wait) {}
  // Returns once `ms` milliseconds have passed on the monotonic clock.
  void Delay(unsigned ms) override;
  std::uint32_t TimeOfDayMs() override;

 private:
  Waiter wait_;
};

}  // namespace realclock
