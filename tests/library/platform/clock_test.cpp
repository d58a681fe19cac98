#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zorvik {
namespace {

TEST(VirtualClockTest, SleepsMoveTicksAndWallTimeTogetherAndTicksWrap) {
    VirtualClock clock(0xFFFFFF00u, 45000.0);
    clock.sleep(0x100 + 5);
    EXPECT_EQ(clock.ticks(), 5u);
    EXPECT_EQ(clock.elapsedMs(), 0x105u);
    EXPECT_DOUBLE_EQ(clock.now(), 45000.0 + 0x105 / 86400000.0);
    clock.advance(86400000u);
    EXPECT_NEAR(clock.now(), 45001.0 + 0x105 / 86400000.0, 1e-9);
}

TEST(RealClockTest, WallTimeIsLocalTimeSince1899) {
    RealClock clock;
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const double now = clock.now();
    // Seconds of the local day, from the value's fraction.
    const double secondsOfDay = (now - static_cast<int64_t>(now)) * 86400.0;
    const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // Allow for the second ticking over between the two readings.
    EXPECT_NEAR(secondsOfDay, expected, 2.0);
    // Days since 1899-12-30 of today's local date: 1970-01-01 is day 25569.
    const int64_t days = static_cast<int64_t>(now);
    const int64_t unixDays = (static_cast<int64_t>(t) + local.tm_gmtoff) / 86400;
    EXPECT_EQ(days, 25569 + unixDays);
}

TEST(RealClockTest, TicksDoNotRunBackwards) {
    RealClock clock;
    const uint32_t first = clock.ticks();
    clock.sleep(2);
    EXPECT_GE(static_cast<uint32_t>(clock.ticks() - first), 2u);
}

}  // namespace
}  // namespace zorvik
