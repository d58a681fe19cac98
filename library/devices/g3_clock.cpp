#include "devices/g3_clock.h"

#include "foundation/bcd.h"
#include "foundation/bcd_time.h"
#include "foundation/date_time.h"

namespace zorvik {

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
