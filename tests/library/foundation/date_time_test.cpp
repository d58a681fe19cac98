// Date-time values made the quick way, an hour's calendar work shared by its
// times, are the very values encodeDateTime gives: the same bits, not merely
// close ones, since files and comparisons downstream see every bit. Any
// faster form of the time of day has to keep these passing.
#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace zorvik {
namespace {

constexpr int kSecondsPerDay = 86400;

uint64_t bits(double value) { return std::bit_cast<uint64_t>(value); }

TEST(HourlyDateTimes, EverySecondOfADayIsEncodeDateTimesValue) {
    HourlyDateTimes times;
    for (int second = 0; second < kSecondsPerDay; ++second) {
        const int h = second / 3600;
        const int m = second / 60 % 60;
        const int s = second % 60;
        const double quick = times.value(2026, 12, 13, h, m, s, [] { return -1.0; });
        ASSERT_EQ(bits(quick), bits(*encodeDateTime(2026, 12, 13, h, m, s, 0))) << h << ':' << m << ':' << s;
    }
}

TEST(HourlyDateTimes, EveryDayOf1990To2099AtTimesAcrossTheDayIsEncodeDateTimesValue) {
    const struct {
        int hour, minute, second;
    } clocks[] = {{0, 0, 0}, {0, 0, 1}, {6, 30, 15}, {11, 59, 59}, {12, 0, 0}, {17, 45, 3}, {23, 59, 59}};
    HourlyDateTimes times;
    int days = 0;
    for (int year = 1990; year <= 2099; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                const std::optional<double> midnight = encodeDateTime(year, month, day, 0, 0, 0, 0);
                if (!midnight) continue;  // no such day
                ++days;
                for (const auto& c : clocks) {
                    const double quick = times.value(year, month, day, c.hour, c.minute, c.second, [] { return -1.0; });
                    ASSERT_EQ(bits(quick), bits(*encodeDateTime(year, month, day, c.hour, c.minute, c.second, 0)))
                        << year << '-' << month << '-' << day << ' ' << c.hour << ':' << c.minute << ':' << c.second;
                }
            }
        }
    }
    EXPECT_EQ(days, 40177);  // 110 years, 27 of them leap years
}

}  // namespace
}  // namespace zorvik
