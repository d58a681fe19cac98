#include "foundation/chip_time.h"

#include <optional>

#include "foundation/bcd_time.h"
#include "foundation/date_time.h"
#include "zorvik.h"

namespace zorvik {

int currentYear(Runtime& runtime) {
    const std::optional<CivilDateTime> now = decodeDateTime(runtime.clock().now());
    // A clock outside the calendar would be a broken machine; 1899 is the
    // year of the value 0.0.
    return now ? now->year : 1899;
}

double decodeChipTime(Runtime& runtime, const uint8_t in[5], std::string_view label) {
    const std::optional<double> value = decodeBcdTime5(in, currentYear(runtime));
    if (!value) {
        runtime.log().log(ZV_STATUS_INVALID_TIME, label);
        return 0.0;
    }
    return *value;
}

}  // namespace zorvik
