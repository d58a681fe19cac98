#include "foundation/busy_lock.h"

#include <gtest/gtest.h>

#include "library/support/host_callbacks.h"

namespace zorvik {
namespace {

using test::HostCallbacks;

class BusyLockTest : public ::testing::Test {
protected:
    void SetUp() override { HostCallbacks::reset(); }

    VirtualClock clock;
    Runtime runtime{clock};
    BusyLock dispatcher{runtime};
    BusyLock downloader{runtime};
};

TEST_F(BusyLockTest, SecondAcquireIsRefusedUnlessReentryIsAllowedOnce) {
    ASSERT_EQ(dispatcher.canIRun(), ZV_OK);
    EXPECT_EQ(dispatcher.canIRun(), ZV_STATUS_BUSY);
    EXPECT_EQ(runtime.log().latest(), "CanIRun: 211 busy: another operation is running");

    dispatcher.allowReentry();
    EXPECT_EQ(dispatcher.canIRun(), ZV_OK);
    EXPECT_EQ(dispatcher.counter(), 2);
    EXPECT_FALSE(dispatcher.reentryAllowed());
    EXPECT_EQ(dispatcher.canIRun(), ZV_STATUS_BUSY) << "re-entry passes once only";
}

TEST_F(BusyLockTest, StopFlagIsClearedOnlyByTheReleaseThatReachesZero) {
    ASSERT_EQ(dispatcher.canIRun(), ZV_OK);
    dispatcher.allowReentry();
    ASSERT_EQ(dispatcher.canIRun(), ZV_OK);
    runtime.requestStop();

    dispatcher.releaseRun();  // inner operation ends: the outer still runs
    EXPECT_TRUE(runtime.stopRequested());
    dispatcher.releaseRun();
    EXPECT_FALSE(runtime.stopRequested());
    EXPECT_EQ(dispatcher.counter(), 0);

    dispatcher.releaseRun();  // more releases than acquires stay at zero
    EXPECT_EQ(dispatcher.counter(), 0);
}

TEST_F(BusyLockTest, StopBeforeAnyOperationIsClearedByTheNextRelease) {
    runtime.requestStop();
    ASSERT_EQ(dispatcher.canIRun(), ZV_OK);
    dispatcher.releaseRun();
    EXPECT_FALSE(runtime.stopRequested());
}

TEST_F(BusyLockTest, ReleaseResetsTheProgressScaling) {
    ASSERT_EQ(dispatcher.canIRun(), ZV_OK);
    runtime.setProgressScale(3, 8);
    dispatcher.releaseRun();
    EXPECT_EQ(runtime.progressOffset(), 0);
    EXPECT_EQ(runtime.progressDivisor(), 1);
}

TEST_F(BusyLockTest, SharedLocksRefuseEachOther) {
    dispatcher.shareWith(downloader);
    ASSERT_EQ(downloader.canIRun(), ZV_OK);
    EXPECT_EQ(dispatcher.canIRun(), ZV_STATUS_BUSY);
    downloader.releaseRun();
    ASSERT_EQ(dispatcher.canIRun(), ZV_OK);
    EXPECT_EQ(downloader.canIRun(), ZV_STATUS_BUSY);
    EXPECT_EQ(downloader.counter(), 0) << "each lock keeps its own counter";
}

TEST_F(BusyLockTest, RunScopeReleasesOnEveryWayOutButNotAfterRefusal) {
    {
        RunScope outer(dispatcher);
        ASSERT_TRUE(outer.held());
        {
            RunScope refused(dispatcher);
            EXPECT_FALSE(refused.held());
            EXPECT_EQ(refused.status(), ZV_STATUS_BUSY);
        }
        EXPECT_EQ(dispatcher.counter(), 1) << "a refused scope releases nothing";
    }
    EXPECT_EQ(dispatcher.counter(), 0);
}

TEST(ProgressTest, PhasesGiveOneRisingPercentage) {
    HostCallbacks::reset();
    VirtualClock clock;
    Runtime runtime(clock);
    runtime.showProgress(10);  // no callback yet: nothing to call
    runtime.setDataShow(&HostCallbacks::show);
    runtime.setProgressScale(3, 8);
    runtime.showProgress(50);
    runtime.setProgressScale(0, 0);  // a zero divisor would give infinity
    runtime.showProgress(40);
    ASSERT_EQ(HostCallbacks::progress.size(), 2u);
    EXPECT_DOUBLE_EQ(HostCallbacks::progress[0], 43.75);
    EXPECT_DOUBLE_EQ(HostCallbacks::progress[1], 40.0);
}

TEST(MessagePumpTest, SettingThePumpCallsItOnceRemovingItDoesNot) {
    HostCallbacks::reset();
    VirtualClock clock;
    Runtime runtime(clock);
    runtime.setApplicationPM(&HostCallbacks::pump);
    EXPECT_EQ(HostCallbacks::pumpCalls, 1);
    runtime.setApplicationPM(nullptr);
    runtime.pumpMessages();
    EXPECT_EQ(HostCallbacks::pumpCalls, 1);
}

}  // namespace
}  // namespace zorvik
