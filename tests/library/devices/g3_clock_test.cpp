/*
 * Tests the G3 clock codec, which has three parts. decodeG3Clock turns seven BCD registers into a
 * date-time value, or into nothing when they hold no valid time. The register order, shown by the
 * "plain" case, is seconds, minutes, hours, day, weekday, month and a two-digit year of 20xx.
 * encodeG3Clock writes a value back into seven registers. G3ClockTimes is driven through a long
 * random run and must agree with the decoder at every step.
 */
#include "devices/g3_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "simulator/scenario/date_values.h"

namespace zorvik {
namespace {

using kwsim::dateTime;
using Registers = std::array<uint8_t, kG3ClockSize>;

// Each case pairs seven registers with the value expected, or with nothing; the second case shows
// bits outside the masks being dropped, e.g. seconds 0xD6 reads as 0x56 and month 0xF2 as 0x12.
TEST(G3Clock, DecodesMaskedBcdRegisters) {
    struct Case {
        std::string what;
        Registers registers;
        std::optional<double> expected;
    };
    // An empty optional: the cases that use it pass only if decodeG3Clock returns nullopt.
    const std::optional<double> invalid;
    // Tens and units are added without a digit check first, so minute 0x5A gives 5 * 10 + 10 = 60
    // and is then refused as out of range; 24:00:00 is accepted but rolls into the next day.
    const Case cases[] = {
        {"plain", {0x56, 0x34, 0x12, 0x24, 0x03, 0x12, 0x14}, dateTime(2014, 12, 24, 12, 34, 56)},
        {"bits outside the masks ignored (low-voltage flag, century bit, weekday bits 7-3)",
         {0xD6, 0xB4, 0xD2, 0xE4, 0xFB, 0xF2, 0x14},
         dateTime(2014, 12, 24, 12, 34, 56)},
        {"day of the week not checked", {0x00, 0x00, 0x00, 0x24, 0x06, 0x12, 0x14}, dateTime(2014, 12, 24)},
        {"first year of the century", {0x00, 0x00, 0x00, 0x01, 0x06, 0x01, 0x00}, dateTime(2000, 1, 1)},
        {"last year of the century", {0x59, 0x59, 0x23, 0x31, 0x04, 0x12, 0x99}, dateTime(2099, 12, 31, 23, 59, 59)},
        {"leap day 2000", {0x00, 0x00, 0x00, 0x29, 0x02, 0x02, 0x00}, dateTime(2000, 2, 29)},
        {"24:00:00 is the next midnight", {0x00, 0x00, 0x24, 0x31, 0x03, 0x12, 0x14}, dateTime(2015, 1, 1)},
        {"no leap day 2001", {0x00, 0x00, 0x00, 0x29, 0x04, 0x02, 0x01}, invalid},
        {"month 13", {0x00, 0x00, 0x00, 0x01, 0x00, 0x13, 0x14}, invalid},
        {"month 0 (zeroed registers)", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, invalid},
        {"minute 0x5A decodes to 60", {0x00, 0x5A, 0x00, 0x01, 0x00, 0x01, 0x14}, invalid},
        {"24:01", {0x00, 0x01, 0x24, 0x01, 0x00, 0x01, 0x14}, invalid},
        {"erased registers", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, invalid},
    };
    for (const Case& c : cases) {
        // The case text is streamed into the failure message so a failing row can be told apart.
        EXPECT_EQ(decodeG3Clock(c.registers), c.expected) << c.what;
    }
}

TEST(G3Clock, ReadsSevenBytesOnly) {
    // Nine bytes, where the two trailing 0xFF would spoil the date if they were read.
    const std::vector<uint8_t> longer = {0x56, 0x34, 0x12, 0x24, 0x03, 0x12, 0x14, 0xFF, 0xFF};
    EXPECT_EQ(decodeG3Clock(longer), dateTime(2014, 12, 24, 12, 34, 56));
    // Six bytes are one too few, so the result is nothing rather than a partial date.
    EXPECT_EQ(decodeG3Clock(std::span(longer).first(6)), std::nullopt);
    EXPECT_EQ(decodeG3Clock({}), std::nullopt);
}

// The weekday register is written counting from Sunday as 0, so Wednesday gives 0x03 and Saturday
// 0x06.
TEST(G3Clock, EncodesWithSundayAsDayZero) {
    struct Case {
        std::string what;
        double value;
        Registers expected;
    };
    const double sunday = dateTime(2025, 11, 16, 7, 5, 9);
    const Case cases[] = {
        {"Wednesday", dateTime(2014, 12, 24, 12, 34, 56), {0x56, 0x34, 0x12, 0x24, 0x03, 0x12, 0x14}},
        {"Sunday", sunday, {0x09, 0x05, 0x07, 0x16, 0x00, 0x11, 0x25}},
        {"Saturday, milliseconds dropped", dateTime(2099, 12, 26, 23, 59, 59) + 0.4 / 86'400,
         {0x59, 0x59, 0x23, 0x26, 0x06, 0x12, 0x99}},
        {"not a date-time", std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Case& c : cases) {
        Registers out;
        // The 0xEE fill shows up any register the encoder leaves untouched; the NaN case needs all
        // seven cleared to zero.
        out.fill(0xEE);
        encodeG3Clock(c.value, out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
    Registers out{};
    encodeG3Clock(sunday, out);
    // A round trip: the Sunday registers must decode back to the exact value encoded.
    EXPECT_EQ(decodeG3Clock(out), sunday);
}

TEST(G3Clock, ClocksReadInARowGiveDecodeG3ClockValues) {
    // Mostly the minute and second registers change; now and then the hour,
    // date and the bits outside the masks do, to valid and invalid values.
    // G3 clocks never give a negative value.
    constexpr double kNone = -1.0;
    // A fixed seed makes the 20'000 steps the same on every run.
    std::mt19937 rng(7);
    // One draw in eight is a raw byte that may break BCD or set masked bits; the others give a
    // tens digit of 0 to 6 and a units digit of 0 to 9, e.g. (3 << 4) | 7 = 0x37.
    const auto bcdish = [&rng] { return static_cast<uint8_t>(rng() % 8 == 0 ? rng() : (rng() % 7) << 4 | rng() % 10); };
    // Starting at 23:xx on 31 December lets a changed hour or date cross a day or year boundary.
    Registers r = {0x00, 0x00, 0x23, 0x31, 0x03, 0x12, 0x14};
    G3ClockTimes times;
    for (int i = 0; i < 20'000; ++i) {
        r[0] = bcdish();
        r[1] = bcdish();
        if (rng() % 16 == 0) {
            // Each register from hours to year is redrawn with a chance of one half.
            for (std::size_t k = 2; k < r.size(); ++k) r[k] = rng() % 2 ? bcdish() : r[k];
        }
        // Whatever G3ClockTimes keeps between calls, it must give -1 exactly where the decoder
        // gives nothing, and the decoded value everywhere else.
        const double value = times.value(r, [] { return kNone; });
        EXPECT_EQ(value, decodeG3Clock(r).value_or(kNone)) << i;
    }
}

}  // namespace
}  // namespace zorvik
