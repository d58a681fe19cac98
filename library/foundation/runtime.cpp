#include "foundation/runtime.h"

namespace zorvik {

void Runtime::setApplicationPM(fceAppPM pump) {
    appPM_ = pump;
    pumpMessages();
}

void Runtime::pumpMessages() {
    if (appPM_ != nullptr) appPM_();
}

void Runtime::showProgress(double value) {
    if (dataShow_ == nullptr) return;
    const double divisor = progressDivisor_;
    dataShow_(value / divisor + progressOffset_ / divisor * 100.0);
}

void Runtime::setProgressScale(uint8_t offset, uint8_t divisor) {
    progressOffset_ = offset;
    // A divisor of zero would turn every report into infinity.
    progressDivisor_ = divisor == 0 ? 1 : divisor;
}

}  // namespace zorvik
