#include "sim_time.h"

namespace kwsim {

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
