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

namespace zorvik {

// Date-time values of many times that mostly share their hour, as recorded
// events do: the calendar work is done once per date and hour, and each time
// adds its minutes and seconds the way encodeDateTime does, so both give the
// same value. Where encodeDateTime gives none, the value is what the
// caller's `otherwise` gives: a plain double stays in a register, where an
// optional would make a round trip through memory.
class HourlyDateTimes {
public:
    template <typename Otherwise>
    double value(int year, int month, int day, int hour, int minute, int second, Otherwise otherwise) {
        if (!isHour(year, month, day, hour)) setHour(year, month, day, hour);
        return inHour(minute, second, otherwise);
    }

    bool isHour(int year, int month, int day, int hour) const {
        return cached_ && year == year_ && month == month_ && day == day_ && hour == hour_;
    }

    // The calendar work; out of line, as it is done once an hour.
    void setHour(int year, int month, int day, int hour);

    // A time within the hour set last.
    template <typename Otherwise>
    double inHour(int minute, int second, Otherwise otherwise) const {
        if (minute >= 0 && minute < 60 && second >= 0 && second < 60 && quick_) [[likely]] {
            const long long ms = hourMs_ + (minute * 60LL + second) * 1000;
            return midnight_ + static_cast<double>(ms) / 86'400'000.0;
        }
        // 24:00:00, days before 1899-12-30 and what is no time at all.
        const std::optional<double> value = encodeDateTime(year_, month_, day_, hour_, minute, second, 0);
        return value ? *value : otherwise();
    }

private:
    bool cached_ = false;
    int year_ = 0;
    int month_ = 0;
    int day_ = 0;
    int hour_ = 0;
    bool quick_ = false;
    double midnight_ = 0.0;
    long long hourMs_ = 0;
};

}  // namespace zorvik
