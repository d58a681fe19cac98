#include "sim_time.h"

#include <chrono>

namespace kwsim {

uint64_t SimTime::nowMicros() const {
    if (virtual_ != nullptr) return virtual_->elapsedMicros();
    // On real time the moment includes what has been spent and not yet
    // slept: costs below a millisecond are slept together.
    return unslept_ + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count());
}

void SimTime::spendMicros(uint64_t us) {
    spent_ += us;
    if (virtual_ != nullptr) {
        virtual_->advanceMicros(us);
        return;
    }
    unslept_ += us;
    if (unslept_ >= 1000) {
        clock_.sleep(static_cast<uint32_t>(unslept_ / 1000));
        unslept_ %= 1000;
    }
}

}  // namespace kwsim
