// The millisecond tick counter, sleeping and the wall clock, behind one
// interface: the real clock for hardware, a virtual one for the simulator and
// the tests, where waits of seconds pass in no time.
#pragma once

#include <cstdint>

namespace zorvik {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps after 2^32 ms like the
    // system tick counter.
    virtual uint32_t ticks() = 0;
    virtual void sleep(uint32_t ms) = 0;
    // Local date-time as days since 1899-12-30.
    virtual double now() = 0;
};

class RealClock final : public Clock {
public:
    uint32_t ticks() override;
    void sleep(uint32_t ms) override;
    double now() override;
};

// Time that moves only when told: by sleeps and by advance(). The wall clock
// moves with the tick counter.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint32_t startTicks = 0, double startNow = 46000.5)
        : ticks_(startTicks), now_(startNow) {}

    uint32_t ticks() override { return ticks_; }
    void sleep(uint32_t ms) override { advance(ms); }
    double now() override { return now_; }

    void advance(uint32_t ms);
    // Advances by microseconds; whole milliseconds reach the tick counter,
    // the rest is carried to the next call.
    void advanceMicros(uint64_t us);
    void setTicks(uint32_t ticks) { ticks_ = ticks; }
    void setNow(double now) { now_ = now; }
    // Total milliseconds advanced since construction, without wrapping.
    uint64_t elapsedMs() const { return elapsed_; }
    // The same in microseconds, with what is carried below the next
    // millisecond.
    uint64_t elapsedMicros() const { return elapsed_ * 1000 + carriedMicros_; }

private:
    uint32_t ticks_;
    double now_;
    uint64_t elapsed_ = 0;
    uint64_t carriedMicros_ = 0;
};

// Elapsed time on the wrapping tick counter. The difference is taken in
// 64-bit arithmetic without wrapping, so after the counter wraps it is
// negative and every budget counts as spent: a loop that starts shortly
// before the wrap ends at once instead of waiting 49 days.
class Stopwatch {
public:
    explicit Stopwatch(Clock& clock) : clock_(clock), start_(clock.ticks()) {}

    int64_t elapsed() const {
        return static_cast<int64_t>(clock_.ticks()) - static_cast<int64_t>(start_);
    }
    // True while no more than budgetMs have passed.
    bool within(uint32_t budgetMs) const {
        const int64_t e = elapsed();
        return e >= 0 && e <= static_cast<int64_t>(budgetMs);
    }
    void restart() { start_ = clock_.ticks(); }

private:
    Clock& clock_;
    uint32_t start_;
};

}  // namespace zorvik
