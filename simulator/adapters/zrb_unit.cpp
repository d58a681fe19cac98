#include "adapters/zrb_unit.h"

#include <algorithm>
#include <optional>

namespace kwsim {

bool ZrbUnit::answersTo(std::span<const uint8_t> identity) const {
    const auto own = connectBytes();
    return std::equal(identity.begin(), identity.end(), own.begin(), own.end());
}

bool ZrbUnit::receive(std::span<const uint8_t> orders) {
    // Checked in full before anything is applied, so a broken frame leaves
    // the unit as it was.
    std::optional<uint8_t> relay;
    std::optional<ClockBytes> clock;
    bool end = false;
    size_t at = 0;
    while (at < orders.size()) {
        const uint8_t order = orders[at];
        const size_t left = orders.size() - at - 1;
        if (order == kOrderRelay && left >= 1) {
            relay = orders[at + 1];
            at += 2;
        } else if (order == kOrderClock && left >= clock_.size()) {
            ClockBytes bytes{};
            std::copy_n(orders.begin() + static_cast<std::ptrdiff_t>(at + 1), bytes.size(), bytes.begin());
            clock = bytes;
            at += 1 + bytes.size();
        } else if (order == kOrderEnd) {
            end = true;
            at += 1;
        } else {
            return false;
        }
    }
    if (orders.empty()) return false;
    if (relay) relay_ = *relay;
    if (clock) clock_ = *clock;
    if (end) connected_ = false;
    return true;
}

}  // namespace kwsim
