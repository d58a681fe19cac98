// The one retry loop of the library: an exchange is repeated until it
// succeeds, its time budget is spent or the host asks to stop, and the host's
// message pump runs while the loop takes long.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "foundation/runtime.h"
#include "zorvik.h"

namespace zorvik {

struct RetryRules {
    enum class Pump {
        // At the top of every attempt once more than 20 ms have passed.
        AfterTwentyMs,
        // After every attempt.
        AfterEveryAttempt,
        // Never: loops that are short enough to keep the host waiting.
        Never,
    };

    uint32_t budgetMs = 1000;
    Pump pump = Pump::AfterTwentyMs;
    // A loop that ends with the stop flag set gives 255 (logged with label)
    // instead of the last attempt's status.
    bool stopGives255 = true;
    std::string_view label = {};

    // The rules of a read inside a transfer's own page loop: the loop pumps
    // messages and looks at the stop flag itself, so the repeats do neither
    // (a stop ends them with the attempt's last result).
    static RetryRules withinPageLoop(uint32_t budgetMs) {
        RetryRules rules;
        rules.budgetMs = budgetMs;
        rules.pump = Pump::Never;
        rules.stopGives255 = false;
        return rules;
    }
};

inline constexpr uint32_t kPumpAfterMs = 20;

// Handed to attempts that may end the loop early: a failure that repeating
// cannot mend (a write call that failed outright, say).
class RetryControl {
public:
    uint8_t giveUp(uint8_t status) {
        gaveUp_ = true;
        return status;
    }
    bool gaveUp() const { return gaveUp_; }

private:
    bool gaveUp_ = false;
};

// Runs attempt() or attempt(RetryControl&), each returning a status byte,
// under the rules.
template <class Attempt>
uint8_t retry(Runtime& runtime, const RetryRules& rules, Attempt&& attempt) {
    Stopwatch stopwatch(runtime.clock());
    RetryControl control;
    uint8_t status = ZV_OK;
    for (;;) {
        if (rules.pump == RetryRules::Pump::AfterTwentyMs && stopwatch.elapsed() > kPumpAfterMs)
            runtime.pumpMessages();
        if constexpr (std::is_invocable_v<Attempt&, RetryControl&>)
            status = attempt(control);
        else
            status = attempt();
        if (rules.pump == RetryRules::Pump::AfterEveryAttempt) runtime.pumpMessages();
        if (status == ZV_OK || control.gaveUp() || runtime.stopRequested() ||
            !stopwatch.within(rules.budgetMs))
            break;
    }
    if (rules.stopGives255 && runtime.stopRequested())
        return runtime.log().log(ZV_STATUS_STOPPED, rules.label);
    return status;
}

// Waits ms milliseconds on the runtime's clock while the host's message
// pump runs. The stop flag does not shorten the wait: an adapter that is
// being powered up or down needs the time whatever the user does.
void pumpFor(Runtime& runtime, uint32_t ms);

}  // namespace zorvik
