#include "foundation/date_time.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zorvik {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Days from 1970-01-01 to a proleptic Gregorian date (the year starts in
// March so that the leap day falls at its end).
constexpr int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year;
    int month;
    int day;
};

// The inverse of daysFromCivil.
constexpr CivilDate civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr int64_t kEpochDays = daysFromCivil(1899, 12, 30);
constexpr int64_t kFirstDay = daysFromCivil(1, 1, 1) - kEpochDays;
constexpr int64_t kLastDay = daysFromCivil(9999, 12, 31) - kEpochDays;
static_assert(kEpochDays == -25569);
static_assert(civilFromDays(kEpochDays).year == 1899 && civilFromDays(kEpochDays).day == 30);

constexpr bool isLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int daysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

bool isValidTime(int hour, int minute, int second, int millisecond) {
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && millisecond == 0;
    const bool withinDay = hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
                           second < 60 && millisecond >= 0 && millisecond < 1000;
    return endOfDay || withinDay;
}

// 1899-12-30, day 0, was a Saturday.
int dayOfWeekOf(int64_t days) { return static_cast<int>(((days + 6) % 7 + 7) % 7); }

}  // namespace

std::optional<double> encodeDateTime(int year, int month, int day, int hour, int minute,
                                     int second, int millisecond) {
    if (!isValidDate(year, month, day) || !isValidTime(hour, minute, second, millisecond)) {
        return std::nullopt;
    }
    int64_t days = daysFromCivil(year, month, day) - kEpochDays;
    int64_t timeMs = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
    if (timeMs == kMsPerDay) {  // 24:00:00 is the start of the next day
        ++days;
        timeMs = 0;
    }
    if (days > kLastDay) return std::nullopt;
    const double fraction = static_cast<double>(timeMs) / static_cast<double>(kMsPerDay);
    const double wholeDays = static_cast<double>(days);
    return days >= 0 ? wholeDays + fraction : wholeDays - fraction;
}

std::optional<CivilDateTime> decodeDateTime(double value) {
    // A coarse bound first, so that the rounding below cannot overflow; the
    // exact range is checked on the whole days.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(kLastDay + 2)) {
        return std::nullopt;
    }
    const int64_t totalMs = std::llround(value * static_cast<double>(kMsPerDay));
    const int64_t days = totalMs / kMsPerDay;
    const int64_t timeMs = std::llabs(totalMs) % kMsPerDay;
    if (days < kFirstDay || days > kLastDay) return std::nullopt;

    const CivilDate date = civilFromDays(days + kEpochDays);
    CivilDateTime result{};
    result.year = static_cast<int>(date.year);
    result.month = date.month;
    result.day = date.day;
    result.hour = static_cast<int>(timeMs / 3'600'000);
    result.minute = static_cast<int>(timeMs / 60'000 % 60);
    result.second = static_cast<int>(timeMs / 1000 % 60);
    result.millisecond = static_cast<int>(timeMs % 1000);
    result.dayOfWeek = dayOfWeekOf(days);
    return result;
}

void HourlyDateTimes::setHour(int year, int month, int day, int hour) {
    year_ = year;
    month_ = month;
    day_ = day;
    hour_ = hour;
    cached_ = true;
    const std::optional<double> midnight = encodeDateTime(year, month, day, 0, 0, 0, 0);
    // The quick way serves the hours of valid days from 1899-12-30 on.
    quick_ = midnight && *midnight >= 0 && hour >= 0 && hour < 24;
    midnight_ = midnight.value_or(0.0);
    hourMs_ = hour * 3'600'000LL;
}

}  // namespace zorvik
