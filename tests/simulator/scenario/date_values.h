// Date-time values for the scenario tests.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "foundation/date_time.h"

namespace kwsim {

// A value the test needs to exist; a refused date fails the test.
inline double dateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const std::optional<double> v = zorvik::encodeDateTime(year, month, day, hour, minute, second, 0);
    EXPECT_TRUE(v.has_value()) << year << '-' << month << '-' << day << ' ' << hour << ':' << minute;
    return v.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace kwsim
