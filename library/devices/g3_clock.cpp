#include "devices/g3_clock.h"

#include "foundation/bcd.h"
#include "foundation/bcd_time.h"
#include "foundation/date_time.h"

namespace zorvik {

namespace {

constexpr int kCentury = 2000;

int bcdField(uint8_t registerValue, uint8_t mask) {
    return bcdDecode(static_cast<uint8_t>(registerValue & mask));
}

}  // namespace

G3ClockFields readG3ClockFields(std::span<const uint8_t, kG3ClockSize> r) {
    return G3ClockFields{
        .second = bcdField(r[0], 0x7F),
        .minute = bcdField(r[1], 0x7F),
        .hour = bcdField(r[2], 0x3F),
        .day = bcdField(r[3], 0x3F),
        .dayOfWeek = r[4] & 0x07,
        .month = bcdField(r[5], 0x1F),
        .year = kCentury + bcdDecode(r[6]),
    };
}

std::optional<double> decodeG3Clock(std::span<const uint8_t> sevenBytes) {
    if (sevenBytes.size() < kG3ClockSize) return std::nullopt;
    const G3ClockFields f = readG3ClockFields(sevenBytes.first<kG3ClockSize>());
    return encodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, 0);
}

void encodeG3Clock(double value, std::span<uint8_t, kG3ClockSize> out) {
    // The registers share the seven-byte BCD layout of time chips.
    encodeBcdTime7(value, out.data());
}

}  // namespace zorvik
