#include "host/realclock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace {

int calls = 0;
unsigned longest = 0;

// A wait cut short at once the first time, as by a signal or a key; later
// ones wait what they are asked.
void Interrupted(unsigned ms) {
  if (++calls > 1) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (ms > longest) longest = ms;
}

TEST(RealClock, DelayOutlastsWaitsThatEndEarly) {
  realclock::RealClock clock(Interrupted);
  const auto start = std::chrono::steady_clock::now();
  clock.Delay(200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_GT(calls, 1);
  EXPECT_LE(longest, 200u);
}

TEST(RealClock, DelayWithoutWaiterSleeps) {
  realclock::RealClock clock;
  const auto start = std::chrono::steady_clock::now();
  clock.Delay(15);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST(RealClock, TimeOfDayIsLocalTimeSinceMidnight) {
  realclock::RealClock clock;
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  const long expected = ((local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec) * 1000;
  const long got = clock.TimeOfDayMs();
  // Near midnight the two may fall on either side of it.
  const long diff = (got - expected + 86400000L) % 86400000L;
  EXPECT_TRUE(diff < 2000 || diff > 86400000L - 2000) << got << " vs " << expected;
}

}  // namespace
