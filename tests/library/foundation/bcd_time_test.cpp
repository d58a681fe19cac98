#include "foundation/bcd_time.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/bcd.h"
#include "foundation/chip_time.h"
#include "foundation/date_time.h"

namespace zorvik {
namespace {

using Bytes5 = std::array<uint8_t, 5>;
using Bytes7 = std::array<uint8_t, 7>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A value the test needs to exist; a refused date fails the test.
double at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
          int millisecond = 0) {
    const std::optional<double> v = encodeDateTime(year, month, day, hour, minute, second, millisecond);
    EXPECT_TRUE(v.has_value()) << year << '-' << month << '-' << day << ' ' << hour << ':' << minute;
    return v.value_or(kNaN);
}

TEST(Bcd, BytesEncodeAndDecodeWithoutDigitCheck) {
    struct Case {
        uint8_t value;
        uint8_t bcd;
    };
    for (Case c : {Case{0, 0x00}, Case{9, 0x09}, Case{10, 0x10}, Case{59, 0x59}, Case{99, 0x99}}) {
        EXPECT_EQ(bcdEncode(c.value), c.bcd) << int{c.value};
        EXPECT_EQ(bcdDecode(c.bcd), c.value) << int{c.value};
    }
    EXPECT_EQ(bcdEncode(100), 0xA0);
    EXPECT_EQ(bcdEncode(255), 0x95);  // 5 + 25 * 16 = 405, kept to 8 bits
    EXPECT_EQ(bcdDecode(0x5A), 60);
    EXPECT_EQ(bcdDecode(0xFF), 165);
    for (int v = 0; v < 100; ++v) EXPECT_EQ(bcdDecode(bcdEncode(static_cast<uint8_t>(v))), v);
}

TEST(DateTime, EncodesDaysSince18991230WithTimeAsFraction) {
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
        double value;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 0, 0, 2.0},
        {2000, 1, 1, 18, 0, 0, 0, 36526.75},
        {2024, 2, 29, 12, 0, 0, 0, 45351.5},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},  // before the epoch the time counts positive
        {1899, 12, 29, 0, 0, 0, 0, -1.0},
        {1, 1, 1, 0, 0, 0, 0, -693593.0},
        {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
        {2023, 12, 31, 24, 0, 0, 0, 45292.0},  // 24:00 is the next day's start
        {1899, 12, 29, 24, 0, 0, 0, 0.0},
        {2001, 1, 1, 0, 0, 0, 500, 36892.0 + 500.0 / 86400000.0},
    };
    for (const Case& c : cases) {
        const std::optional<double> v =
            encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
        ASSERT_TRUE(v.has_value()) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_DOUBLE_EQ(*v, c.value) << c.year << '-' << c.month << '-' << c.day;
    }
}

TEST(DateTime, RefusesWhatIsNoDateOrTime) {
    const std::array<int, 7> invalid[] = {
        {2023, 2, 29, 0, 0, 0, 0},   {1900, 2, 29, 0, 0, 0, 0},  {2024, 4, 31, 0, 0, 0, 0},
        {2024, 13, 1, 0, 0, 0, 0},   {2024, 0, 1, 0, 0, 0, 0},   {2024, 1, 0, 0, 0, 0, 0},
        {0, 1, 1, 0, 0, 0, 0},       {10000, 1, 1, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0, 1},
        {2024, 1, 1, 24, 1, 0, 0},   {2024, 1, 1, 0, 60, 0, 0},  {2024, 1, 1, 0, 0, 60, 0},
        {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, -1, 0, 0, 0},  {2024, 1, 1, 0, 0, 0, -1},
        {9999, 12, 31, 24, 0, 0, 0},
    };
    for (const auto& f : invalid) {
        EXPECT_FALSE(encodeDateTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]).has_value())
            << f[0] << '-' << f[1] << '-' << f[2] << ' ' << f[3] << ':' << f[4] << ':' << f[5] << '.'
            << f[6];
    }
    EXPECT_TRUE(encodeDateTime(2000, 2, 29, 0, 0, 0, 0).has_value());
    EXPECT_TRUE(encodeDateTime(2024, 1, 1, 23, 59, 59, 999).has_value());
}

TEST(DateTime, DecodesCalendarFieldsAndDayOfWeek) {
    struct Case {
        double value;
        CivilDateTime expected;
    };
    const Case cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0, 6}},
        {-0.25, {1899, 12, 30, 6, 0, 0, 0, 6}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0, 5}},
        {36526.75, {2000, 1, 1, 18, 0, 0, 0, 6}},
        {45351.5, {2024, 2, 29, 12, 0, 0, 0, 4}},
        {45291.0 + 86399999.6 / 86400000.0, {2024, 1, 1, 0, 0, 0, 0, 1}},  // rounds into the next day
        {45291.0 + 86399999.4 / 86400000.0, {2023, 12, 31, 23, 59, 59, 999, 0}},
        {-693593.0, {1, 1, 1, 0, 0, 0, 0, 1}},
        {2958465.5, {9999, 12, 31, 12, 0, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        const std::optional<CivilDateTime> t = decodeDateTime(c.value);
        ASSERT_TRUE(t.has_value()) << c.value;
        const CivilDateTime& e = c.expected;
        EXPECT_EQ(std::to_array({t->year, t->month, t->day, t->hour, t->minute, t->second,
                                 t->millisecond, t->dayOfWeek}),
                  std::to_array({e.year, e.month, e.day, e.hour, e.minute, e.second, e.millisecond,
                                 e.dayOfWeek}))
            << c.value;
    }
    for (double v : {kNaN, kInf, -kInf, 2958466.0, -693594.0, 1e300, -1e300}) {
        EXPECT_FALSE(decodeDateTime(v).has_value()) << v;
    }
}

TEST(DateTime, EncodeDecodeRoundTrip) {
    const std::array<int, 7> samples[] = {
        {1, 1, 1, 0, 0, 0, 0},       {1600, 2, 29, 23, 59, 59, 999}, {1899, 1, 1, 12, 30, 15, 250},
        {1970, 1, 1, 0, 0, 0, 1},    {2024, 2, 29, 13, 45, 7, 0},   {9999, 12, 31, 23, 59, 59, 999},
    };
    for (const auto& f : samples) {
        const std::optional<CivilDateTime> t = decodeDateTime(at(f[0], f[1], f[2], f[3], f[4], f[5], f[6]));
        ASSERT_TRUE(t.has_value()) << f[0];
        EXPECT_EQ(std::to_array({t->year, t->month, t->day, t->hour, t->minute, t->second,
                                 t->millisecond}),
                  f);
    }
}

struct Encoded {
    double value;
    Bytes5 five;
    Bytes7 seven;
};

Bytes5 encode5(double value) {
    Bytes5 out;
    out.fill(0xAA);
    encodeBcdTime5(value, out.data());
    return out;
}

Bytes7 encode7(double value) {
    Bytes7 out;
    out.fill(0xAA);
    encodeBcdTime7(value, out.data());
    return out;
}

TEST(BcdTime, EncodesBothLayouts) {
    const Encoded cases[] = {
        // Thursday, leap year (year mod 4 = 0).
        {at(2024, 2, 29, 13, 45, 7, 999), {0x07, 0x45, 0x13, 0x29, 0x02 | 4 << 5},
         {0x07, 0x45, 0x13, 0x29, 4, 0x02, 0x24}},
        // Sunday, year mod 4 = 3.
        {at(2023, 12, 31, 23, 59, 58), {0x58, 0x59, 0x23, 0x31 | 3 << 6, 0x12},
         {0x58, 0x59, 0x23, 0x31, 0, 0x12, 0x23}},
        // Saturday, year mod 4 = 1.
        {at(2025, 6, 14, 0, 0, 0), {0x00, 0x00, 0x00, 0x14 | 1 << 6, 0x06 | 6 << 5},
         {0x00, 0x00, 0x00, 0x14, 6, 0x06, 0x25}},
        // Monday; 2100 is no leap year but its remainder is still 0; year 00.
        {at(2100, 3, 1, 9, 8, 7), {0x07, 0x08, 0x09, 0x01, 0x03 | 1 << 5},
         {0x07, 0x08, 0x09, 0x01, 1, 0x03, 0x00}},
        // Wednesday, year mod 4 = 2.
        {at(2102, 3, 1, 9, 8, 7), {0x07, 0x08, 0x09, 0x01 | 2 << 6, 0x03 | 3 << 5},
         {0x07, 0x08, 0x09, 0x01, 3, 0x03, 0x02}},
    };
    for (const Encoded& c : cases) {
        EXPECT_EQ(encode5(c.value), c.five) << c.value;
        EXPECT_EQ(encode7(c.value), c.seven) << c.value;
    }
}

TEST(BcdTime, NoDateTimeEncodesAsZeroBytesThatDecodeInvalid) {
    for (double v : {kNaN, kInf, -kInf, 2958466.0, -693594.0, 1e18}) {
        EXPECT_EQ(encode5(v), Bytes5{}) << v;
        EXPECT_EQ(encode7(v), Bytes7{}) << v;
    }
    const Bytes5 zero{};
    EXPECT_FALSE(decodeBcdTime5(zero.data(), 2024).has_value());
}

TEST(BcdTime, FiveByteRoundTripKeepsWholeSeconds) {
    const double values[] = {at(2024, 2, 29, 13, 45, 7), at(2023, 12, 31, 23, 59, 59),
                             at(2025, 1, 1, 0, 0, 0), at(2026, 7, 4, 12, 0, 1)};
    for (double v : values) {
        const int year = decodeDateTime(v)->year;
        const Bytes5 bytes = encode5(v);
        const std::optional<double> back = decodeBcdTime5(bytes.data(), year);
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_DOUBLE_EQ(*back, v);
    }
    // Milliseconds are dropped, not rounded.
    const Bytes5 bytes = encode5(at(2024, 5, 6, 7, 8, 9, 999));
    EXPECT_DOUBLE_EQ(decodeBcdTime5(bytes.data(), 2024).value_or(kNaN), at(2024, 5, 6, 7, 8, 9));
}

TEST(BcdTime, YearComesFromItsRemainderNearTheCurrentYear) {
    // offset[current year mod 4][year mod 4 in the bytes]: only a remainder
    // three above the current one wraps back to the previous year.
    constexpr int kOffset[4][4] = {
        {0, 1, 2, -1},
        {-1, 0, 1, 2},
        {-2, -1, 0, 1},
        {-3, -2, -1, 0},
    };
    for (int currentMod = 0; currentMod < 4; ++currentMod) {
        const int currentYear = 2024 + currentMod;
        for (int stored = 0; stored < 4; ++stored) {
            const Bytes5 bytes = {0x30, 0x15, 0x10, static_cast<uint8_t>(0x01 | stored << 6), 0x03};
            const std::optional<double> v = decodeBcdTime5(bytes.data(), currentYear);
            ASSERT_TRUE(v.has_value()) << currentYear << ' ' << stored;
            EXPECT_DOUBLE_EQ(*v, at(currentYear + kOffset[currentMod][stored], 3, 1, 10, 15, 30))
                << currentYear << ' ' << stored;
        }
    }
    // 29 February exists only when the year found is a leap year.
    const Bytes5 leapDay = {0x00, 0x00, 0x12, 0x29, 0x02};
    EXPECT_DOUBLE_EQ(decodeBcdTime5(leapDay.data(), 2025).value_or(kNaN), at(2024, 2, 29, 12));
    const Bytes5 notLeap = {0x00, 0x00, 0x12, 0x29 | 1 << 6, 0x02};
    EXPECT_FALSE(decodeBcdTime5(notLeap.data(), 2025).has_value());
}

TEST(BcdTime, DecodeChecksFieldsAfterMaskingTheFlagBits) {
    struct Case {
        Bytes5 bytes;
        std::optional<double> expected;  // current year 2024
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x31, 0x02}, std::nullopt},          // 31 February
        {{0x00, 0x5A, 0x00, 0x01, 0x01}, std::nullopt},          // minute 0x5A is 60
        {{0x60, 0x00, 0x00, 0x01, 0x01}, std::nullopt},          // second 60
        {{0x00, 0x00, 0x25, 0x01, 0x01}, std::nullopt},          // hour 25
        {{0x00, 0x00, 0x00, 0x01, 0x13}, std::nullopt},          // month 13
        {{0x00, 0x00, 0x00, 0x00, 0x01}, std::nullopt},          // day 0
        {{0x00, 0x01, 0x24, 0x01, 0x01}, std::nullopt},          // 24:01
        {{0x00, 0x00, 0x24, 0x31, 0x12}, at(2025, 1, 1)},        // 24:00 closes the day
        // Weekday bits and year bits never leak into month and day.
        {{0x00, 0x00, 0x00, 0x15, 0x06 | 7 << 5}, at(2024, 6, 15)},
        {{0x00, 0x00, 0x00, 0x15 | 2 << 6, 0x06}, at(2026, 6, 15)},
    };
    for (const Case& c : cases) {
        const std::optional<double> v = decodeBcdTime5(c.bytes.data(), 2024);
        ASSERT_EQ(v.has_value(), c.expected.has_value())
            << std::hex << int{c.bytes[0]} << ' ' << int{c.bytes[1]} << ' ' << int{c.bytes[2]} << ' '
            << int{c.bytes[3]} << ' ' << int{c.bytes[4]};
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.expected);
        }
    }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

TEST(ChipTime, DecodesAgainstTheClockAndLogsAnInvalidTime) {
    VirtualClock clock(0, *encodeDateTime(2026, 12, 13, 10, 0, 0, 0));
    Runtime runtime(clock);
    // 2026 mod 4 = 2 in the year bits: 2026-03-07 08:09:10.
    const uint8_t march[5] = {0x10, 0x09, 0x08, 0x07 | (2 << 6), 0x03};
    EXPECT_DOUBLE_EQ(decodeChipTime(runtime, march, "InfoChip"), *encodeDateTime(2026, 3, 7, 8, 9, 10, 0));
    EXPECT_EQ(runtime.log().lineCount(), 0u);

    const uint8_t february31[5] = {0x00, 0x00, 0x00, 0x31 | (2 << 6), 0x02};
    EXPECT_EQ(decodeChipTime(runtime, february31, "InfoChip"), 0.0);
    EXPECT_EQ(runtime.log().latest(), "InfoChip: 213 not a valid date and time");
}

}  // namespace
}  // namespace zorvik
