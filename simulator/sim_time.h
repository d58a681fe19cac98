// Time in the simulator: every byte on a wire and every bus slot costs its
// duration. Under virtual time the cost moves a virtual clock, so a
// two-second power cycle takes no time in a test and still shows as two
// seconds; under real time (demonstrations) the simulator sleeps.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kwsim {

class SimTime {
public:
    // Virtual time on the given clock.
    explicit SimTime(zorvik::VirtualClock& clock) : clock_(clock), virtual_(&clock) {}
    // Real time: costs are slept on the given clock.
    static SimTime realTime(zorvik::Clock& clock) { return SimTime(clock); }

    void spendMicros(uint64_t us);
    void spendMillis(uint32_t ms) { spendMicros(uint64_t{ms} * 1000); }
    // Everything spent so far.
    uint64_t elapsedMicros() const { return spent_; }
    // The present moment in microseconds: on virtual time everything the
    // clock has moved (sleeps of the host included), on real time the
    // steady clock.
    uint64_t nowMicros() const;
    zorvik::Clock& clock() { return clock_; }
    bool isVirtual() const { return virtual_ != nullptr; }

    // Wire time of one byte on a UART line (start bit, 8 data bits, stop bit).
    static uint64_t uartByteMicros(uint32_t baud) { return (10'000'000ull + baud - 1) / baud; }

private:
    explicit SimTime(zorvik::Clock& clock) : clock_(clock), virtual_(nullptr) {}

    zorvik::Clock& clock_;
    zorvik::VirtualClock* virtual_;
    uint64_t spent_ = 0;
    uint64_t unslept_ = 0;
};

}  // namespace kwsim
