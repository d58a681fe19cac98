// What every part of the library shares while it runs: the clock, the
// communication log, the stop flag, the host callbacks and the progress
// scaling.
#pragma once

#include <cstdint>

#include "foundation/mt_log.h"
#include "platform/clock.h"
#include "zorvik.h"

namespace zorvik {

class Runtime {
public:
    explicit Runtime(Clock& clock) : clock_(&clock) {}

    Clock& clock() { return *clock_; }
    // Switches the clock (the simulator brings its own virtual one).
    void setClock(Clock& clock) { clock_ = &clock; }
    MTlog& log() { return log_; }

    // The stop flag: set by the host, cleared by the release of the busy
    // lock that brings its counter to zero.
    void requestStop() { stop_ = true; }
    void clearStop() { stop_ = false; }
    bool stopRequested() const { return stop_; }

    // Stores the message pump and calls it once; none removes it.
    void setApplicationPM(fceAppPM pump);
    void setDataShow(fceDataShow show) { dataShow_ = show; }
    void pumpMessages();

    // Reports value percent of the current phase. With the scaling set to
    // phase `offset` of `divisor` phases the host sees one rising
    // percentage: value / divisor + offset / divisor * 100.
    void showProgress(double value);
    void setProgressScale(uint8_t offset, uint8_t divisor);
    void resetProgressScale() { setProgressScale(0, 1); }
    uint8_t progressOffset() const { return progressOffset_; }
    uint8_t progressDivisor() const { return progressDivisor_; }

private:
    Clock* clock_;
    MTlog log_;
    bool stop_ = false;
    fceAppPM appPM_ = nullptr;
    fceDataShow dataShow_ = nullptr;
    uint8_t progressOffset_ = 0;
    uint8_t progressDivisor_ = 1;
};

}  // namespace zorvik
