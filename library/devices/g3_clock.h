// The G3 reader's clock: seven registers laid out like a PCF8563 real-time
// clock, as the reader's clock commands and its chip-data headers carry
// them.
//
// Byte 0 BCD second (bits 0-6; bit 7 is the clock's low-voltage flag),
// byte 1 BCD minute (bits 0-6), byte 2 BCD hour (bits 0-5), byte 3 BCD day
// (bits 0-5), byte 4 day of the week (bits 0-2, 0 = Sunday), byte 5 BCD
// month (bits 0-4), byte 6 BCD year within the century (2000 is added).
// The bits outside the masks carry no time and are ignored.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "foundation/bcd.h"
#include "foundation/date_time.h"

namespace zorvik {

inline constexpr std::size_t kG3ClockSize = 7;

// The registers' fields after masking and BCD decoding; no validity check.
struct G3ClockFields {
    int second;
    int minute;
    int hour;
    int day;
    int dayOfWeek;
    int month;
    int year;  // 2000..2165
};

// Inline: the format-07 decoder reads a clock for every 16-byte record.
inline G3ClockFields readG3ClockFields(std::span<const uint8_t, kG3ClockSize> r) {
    const auto field = [](uint8_t value, uint8_t mask) { return int{bcdDecode(static_cast<uint8_t>(value & mask))}; };
    return G3ClockFields{
        .second = field(r[0], 0x7F),
        .minute = field(r[1], 0x7F),
        .hour = field(r[2], 0x3F),
        .day = field(r[3], 0x3F),
        .dayOfWeek = r[4] & 0x07,
        .month = field(r[5], 0x1F),
        .year = 2000 + bcdDecode(r[6]),
    };
}

// The date-time value of the registers, or nullopt when fewer than seven
// bytes are given or the fields are not a valid date and time (the rules of
// encodeDateTime). The day of the week is not checked against the date.
std::optional<double> decodeG3Clock(std::span<const uint8_t> sevenBytes);

// decodeG3Clock's values for clocks read one after another, as format-07
// records carry them: the hour, day, month and year registers are compared
// as they are and decoded only when they change. Registers that hold no
// date-time give what `otherwise` gives.
class G3ClockTimes {
public:
    template <typename Otherwise>
    double value(std::span<const uint8_t, kG3ClockSize> r, Otherwise otherwise) {
        // Registers 2-6 as one little-endian word, the bits that carry no
        // hour, day, month or year cleared (a 4-byte and a 1-byte read: a
        // 5-byte copy would go through memory).
        static_assert(std::endian::native == std::endian::little);
        uint32_t low = 0;
        std::memcpy(&low, &r[2], sizeof low);
        const uint64_t hour = (low & 0x1F00'3F3Fu) | uint64_t{r[6]} << 32;
        if (hour != hour_) [[unlikely]] {
            const G3ClockFields f = readG3ClockFields(r);
            times_.setHour(f.year, f.month, f.day, f.hour);
            hour_ = hour;
        }
        const int minute = bcdDecode(static_cast<uint8_t>(r[1] & 0x7F));
        const int second = bcdDecode(static_cast<uint8_t>(r[0] & 0x7F));
        return times_.inHour(minute, second, otherwise);
    }

private:
    // No registers give this: the hour bits are masked to 6.
    uint64_t hour_ = ~uint64_t{0};
    HourlyDateTimes times_;
};

// The registers for a date-time value (milliseconds dropped, day of the week
// 0 = Sunday, year modulo 100). A value that is not a date-time writes seven
// zero bytes, which never decode as a valid time.
void encodeG3Clock(double value, std::span<uint8_t, kG3ClockSize> out);

}  // namespace zorvik
