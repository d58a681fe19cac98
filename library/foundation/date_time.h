// Date-time values: a double counting days since 1899-12-30 00:00, the
// fraction being the time of day. Before that day the integer part is the
// day (truncated toward zero) and the fraction is the time of day taken as a
// positive amount: 1899-12-29 06:00 is -1.25.
#pragma once

#include <optional>

namespace zorvik {

struct CivilDateTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
    int dayOfWeek;  // 0 = Sunday
};

// The value of a Gregorian date and time, or nullopt when the date is not
// one (year 1..9999, month 1..12, day within the month) or the time is not
// one (hour < 24, minute < 60, second < 60, millisecond < 1000). Exactly
// 24:00:00.000 is accepted and means 00:00 of the next day, except after
// 9999-12-31, which lies outside the range every value must decode in.
std::optional<double> encodeDateTime(int year, int month, int day, int hour, int minute,
                                     int second, int millisecond);

// The calendar date and time of a value, rounded to the millisecond (so
// 23:59:59.9996 is 00:00:00.000 of the next day). Nullopt for NaN, infinity
// and values outside the years 1..9999.
std::optional<CivilDateTime> decodeDateTime(double value);

}  // namespace zorvik
