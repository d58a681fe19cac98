#include "foundation/bcd_time.h"

#include <algorithm>

#include "foundation/bcd.h"
#include "foundation/date_time.h"

namespace zorvik {

namespace {

// Non-negative remainder, so that a year before year 0 still maps to 0..3.
int yearMod4(int year) { return ((year % 4) + 4) % 4; }

// Seconds, minutes and hours open both layouts.
void writeBcdClock(const CivilDateTime& t, uint8_t* out) {
    out[0] = bcdEncode(static_cast<uint8_t>(t.second));
    out[1] = bcdEncode(static_cast<uint8_t>(t.minute));
    out[2] = bcdEncode(static_cast<uint8_t>(t.hour));
}

}  // namespace

void encodeBcdTime5(double value, uint8_t out[5]) {
    const std::optional<CivilDateTime> t = decodeDateTime(value);
    if (!t) {
        std::fill_n(out, 5, uint8_t{0});
        return;
    }
    writeBcdClock(*t, out);
    out[3] = static_cast<uint8_t>(bcdEncode(static_cast<uint8_t>(t->day)) + yearMod4(t->year) * 64);
    out[4] = static_cast<uint8_t>(bcdEncode(static_cast<uint8_t>(t->month)) + t->dayOfWeek * 32);
}

void encodeBcdTime7(double value, uint8_t out[7]) {
    const std::optional<CivilDateTime> t = decodeDateTime(value);
    if (!t) {
        std::fill_n(out, 7, uint8_t{0});
        return;
    }
    writeBcdClock(*t, out);
    out[3] = bcdEncode(static_cast<uint8_t>(t->day));
    out[4] = static_cast<uint8_t>(t->dayOfWeek);
    out[5] = bcdEncode(static_cast<uint8_t>(t->month));
    out[6] = bcdEncode(static_cast<uint8_t>(t->year % 100));
}

std::optional<double> decodeBcdTime5(const uint8_t in[5], int currentYear) {
    const int second = bcdDecode(in[0]);
    const int minute = bcdDecode(in[1]);
    const int hour = bcdDecode(in[2]);
    const int day = bcdDecode(static_cast<uint8_t>(in[3] & 0x3F));
    const int month = bcdDecode(static_cast<uint8_t>(in[4] & 0x1F));

    // Only a remainder three above the current one wraps back; the others,
    // from three below to two above, are taken as they come.
    int yearOffset = (in[3] >> 6) - yearMod4(currentYear);
    if (yearOffset == 3) yearOffset = -1;

    return encodeDateTime(currentYear + yearOffset, month, day, hour, minute, second, 0);
}

}  // namespace zorvik
