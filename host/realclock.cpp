/*
 * Reads the kernel's clocks with clock_gettime; Delay sets one monotonic deadline and waits again
 * until it has passed, so a wait cut short never shortens the delay.
 */
#include "host/realclock.h"

#include <time.h>

namespace realclock {
namespace {

void Sleep(unsigned ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);  // woken early by a signal: the caller sleeps again
}

}  // namespace

std::uint64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
}

std::uint64_t NowMs() { return NowUs() / 1000; }

void RealClock::Delay(unsigned ms) {
  const std::uint64_t deadline = NowUs() + std::uint64_t{ms} * 1000;
  for (std::uint64_t now = NowUs(); now < deadline; now = NowUs()) {
    // Rounded up: with 1 microsecond left this gives (1 + 999) / 1000 = 1, where rounding down
    // would give waits of 0 and a busy loop up to the deadline.
    const unsigned left = static_cast<unsigned>((deadline - now + 999) / 1000);
    wait_ ? wait_(left) : Sleep(left);
  }
}

std::uint32_t RealClock::TimeOfDayMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  return static_cast<std::uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                                    ts.tv_nsec / 1000000);
}

}  // namespace realclock
