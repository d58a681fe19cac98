#include "foundation/retry.h"

#include <gtest/gtest.h>

#include "library/support/host_callbacks.h"

namespace zorvik {
namespace {

using test::HostCallbacks;

class RetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostCallbacks::reset();
        runtime.setApplicationPM(&HostCallbacks::pump);
        HostCallbacks::pumpCalls = 0;
    }

    // An exchange that fails with `code` and takes `costMs` on the wire.
    auto failing(uint8_t code, uint32_t costMs) {
        return [this, code, costMs] {
            ++attempts;
            clock.advance(costMs);
            return code;
        };
    }

    VirtualClock clock;
    Runtime runtime{clock};
    int attempts = 0;
};

TEST_F(RetryTest, RepeatsUntilTheBudgetIsSpentAndPumpsAfterTwentyMs) {
    RetryRules rules;
    rules.budgetMs = 1000;
    const uint8_t status = retry(runtime, rules, failing(146, 10));
    EXPECT_EQ(status, 146);
    // Attempts end at 10, 20, ... ms; the loop stops once more than 1000 ms
    // have passed, after the attempt that ends at 1010 ms.
    EXPECT_EQ(attempts, 101);
    // The pump runs at the top of every attempt that starts after 20 ms.
    EXPECT_EQ(HostCallbacks::pumpCalls, 101 - 3);
    EXPECT_EQ(clock.elapsedMs(), 1010u);
}

TEST_F(RetryTest, SuccessEndsTheLoop) {
    RetryRules rules;
    int calls = 0;
    const uint8_t status = retry(runtime, rules, [&] {
        clock.advance(30);
        return ++calls < 3 ? uint8_t{150} : uint8_t{ZV_OK};
    });
    EXPECT_EQ(status, ZV_OK);
    EXPECT_EQ(calls, 3);
}

TEST_F(RetryTest, StopFromThePumpGives255) {
    HostCallbacks::onPump = [this] { runtime.requestStop(); };
    RetryRules rules;
    rules.label = "KWC.ReadPage";
    EXPECT_EQ(retry(runtime, rules, failing(150, 25)), ZV_STATUS_STOPPED);
    EXPECT_EQ(attempts, 2) << "the pump first runs before the second attempt";
    EXPECT_EQ(runtime.log().latest(), "KWC.ReadPage: 255 stopped by the user");
}

TEST_F(RetryTest, StopCanKeepTheLastStatus) {
    runtime.requestStop();
    RetryRules rules;
    rules.stopGives255 = false;
    EXPECT_EQ(retry(runtime, rules, failing(145, 1)), 145);
    EXPECT_EQ(attempts, 1);
}

TEST_F(RetryTest, PumpAfterEveryAttempt) {
    RetryRules rules;
    rules.budgetMs = 50;
    rules.pump = RetryRules::Pump::AfterEveryAttempt;
    retry(runtime, rules, failing(145, 20));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(HostCallbacks::pumpCalls, 3);
}

TEST_F(RetryTest, LoopStartedShortlyBeforeTheTickCounterWrapsEndsAtOnce) {
    clock.setTicks(0xFFFFFFFFu - 15);
    RetryRules rules;
    rules.budgetMs = 1000;
    EXPECT_EQ(retry(runtime, rules, failing(146, 10)), 146);
    // The second attempt carries the counter past the wrap; the 64-bit
    // difference is then negative and the budget counts as spent.
    EXPECT_EQ(attempts, 2);
}

TEST(StopwatchTest, ElapsedIsTakenWithoutWrapping) {
    VirtualClock clock(0xFFFFFFF0u);
    Stopwatch stopwatch(clock);
    clock.advance(0x0F);
    EXPECT_EQ(stopwatch.elapsed(), 0x0F);
    EXPECT_TRUE(stopwatch.within(15));
    EXPECT_FALSE(stopwatch.within(14));
    clock.advance(2);
    EXPECT_EQ(stopwatch.elapsed(), 1 - static_cast<int64_t>(0xFFFFFFF0u));
    EXPECT_FALSE(stopwatch.within(1000));
}

}  // namespace
}  // namespace zorvik
