// The one retry loop of the library: an exchange is repeated until it
// succeeds, its time budget is spent or the host asks to stop, and the host's
// message pump runs while the loop takes long.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "foundation/runtime.h"
#include "zorvik.h"

namespace zorvik {

struct RetryRules {
    enum class Pump {
        // At the top of every attempt once more than 20 ms have passed.
        AfterTwentyMs,
        // After every attempt.
        AfterEveryAttempt,
    };

    uint32_t budgetMs = 1000;
    Pump pump = Pump::AfterTwentyMs;
    // A loop that ends with the stop flag set gives 255 (logged with label)
    // instead of the last attempt's status.
    bool stopGives255 = true;
    std::string_view label = {};
};

inline constexpr uint32_t kPumpAfterMs = 20;

// Runs attempt() (returning a status byte) under the rules.
template <class Attempt>
uint8_t retry(Runtime& runtime, const RetryRules& rules, Attempt&& attempt) {
    Stopwatch stopwatch(runtime.clock());
    uint8_t status = ZV_OK;
    for (;;) {
        if (rules.pump == RetryRules::Pump::AfterTwentyMs && stopwatch.elapsed() > kPumpAfterMs)
            runtime.pumpMessages();
        status = std::forward<Attempt>(attempt)();
        if (rules.pump == RetryRules::Pump::AfterEveryAttempt) runtime.pumpMessages();
        if (status == ZV_OK || runtime.stopRequested() || !stopwatch.within(rules.budgetMs)) break;
    }
    if (rules.stopGives255 && runtime.stopRequested())
        return runtime.log().log(ZV_STATUS_STOPPED, rules.label);
    return status;
}

}  // namespace zorvik
