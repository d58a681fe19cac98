#include "foundation/busy_lock.h"

namespace zorvik {

uint8_t BusyLock::canIRun() {
    const bool busy = counter_ != 0 || (peer_ != nullptr && peer_->counter_ != 0);
    if (busy && !reentryAllowed_) return runtime_.log().log(ZV_STATUS_BUSY, "CanIRun");
    reentryAllowed_ = false;
    ++counter_;
    return ZV_OK;
}

void BusyLock::releaseRun() {
    --counter_;
    if (counter_ < 0) counter_ = 0;
    if (counter_ == 0) runtime_.clearStop();
    runtime_.resetProgressScale();
}

}  // namespace zorvik
