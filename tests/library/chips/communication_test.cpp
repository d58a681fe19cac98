/*
 * Tests startCommunication and closeCommunication against three scripted transports placed in the
 * LibraryState, on the IdlePlatform's virtual clock. The model code picks one transport; scripted
 * open and close results then drive the code under test. Afterwards the tests check the Setuped
 * flag, the comm lock counter, the stop flag and the open and close counts. Close retries are
 * timed by the virtual clock, because each scripted call advances it. HostCallbacks::onPump lets a
 * test request a stop or make a nested call while start or close pumps messages.
 */
#include "chips/communication.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "foundation/library_state.h"
#include "library/support/host_callbacks.h"
#include "library/support/idle_platform.h"

namespace zorvik {
namespace {

using test::HostCallbacks;

// A transport whose open and close answer from a script; every call takes
// some wire time on the virtual clock.
class ScriptedTransport : public Transport {
public:
    // The clock is the fixture's shared VirtualClock. closeAfterFailedOpen is reported to the code
    // under test, which then decides whether to call close after a failed open.
    ScriptedTransport(VirtualClock& clock, bool closeAfterFailedOpen)
        : clock_(clock), closeAfterFailedOpen_(closeAfterFailedOpen) {}

    // Each open costs 5 ms of virtual time and answers from openResults.
    uint8_t open() override {
        ++opens;
        clock_.advance(5);
        return next(openResults);
    }
    uint8_t close() override {
        ++closes;
        // The cost is adjustable per test, so retry timing can be traced in whole steps.
        clock_.advance(closeCostMs);
        return next(closeResults);
    }
    bool closeAfterFailedOpen() const override { return closeAfterFailedOpen_; }

    std::deque<uint8_t> openResults;
    std::deque<uint8_t> closeResults;  // when empty: 0
    uint32_t closeCostMs = 10;
    int opens = 0;
    int closes = 0;

private:
    // The last scripted result repeats. For example {176} answers 176 on every call, and {189,
    // 189, ZV_OK} answers 189, 189, then ZV_OK from then on.
    static uint8_t next(std::deque<uint8_t>& results) {
        if (results.empty()) return ZV_OK;
        const uint8_t r = results.front();
        if (results.size() > 1) results.pop_front();
        return r;
    }

    // This is a reference into the fixture's IdlePlatform, so the transport must not outlive the
    // fixture.
    VirtualClock& clock_;
    bool closeAfterFailedOpen_;
};

class CommunicationTest : public ::testing::Test {
protected:
    // Callbacks are reset before the state is built so no earlier test's onPump runs. The
    // transport order here is the one the model-code mapping is tested against.
    void SetUp() override {
        HostCallbacks::reset();
        state = std::make_unique<LibraryState>(idle.platform);
        state->transports = {&serial, &oneWire, &usb};
        state->runtime.setApplicationPM(&HostCallbacks::pump);
        HostCallbacks::pumpCalls = 0;
    }

    // A nonzero counter means a dispatcher operation still holds the comm lock.
    bool running() const { return state->comm.lock().counter() != 0; }

    test::IdlePlatform idle;
    VirtualClock& clock = idle.clock;
    // These are declared after idle and clock, so members initialise in that order and the clock
    // reference is already bound.
    ScriptedTransport serial{clock, true};
    ScriptedTransport oneWire{clock, false};
    ScriptedTransport usb{clock, true};
    std::unique_ptr<LibraryState> state;
};

TEST_F(CommunicationTest, ModelCodeSelectsTheTransport) {
    struct Case {
        uint8_t model;
        ScriptedTransport* transport;
    };
    // Models 1 and 5 share the serial transport, 3 uses the 1-Wire one and 7 uses USB. Counts are
    // taken as deltas because serial is used twice.
    for (const Case& c : {Case{1, &serial}, Case{3, &oneWire}, Case{5, &serial}, Case{7, &usb}}) {
        SCOPED_TRACE(static_cast<int>(c.model));
        const int opensBefore = c.transport->opens;
        const int closesBefore = c.transport->closes;
        state->downloader.model = c.model;
        ASSERT_EQ(startCommunication(*state), ZV_OK);
        EXPECT_EQ(c.transport->opens, opensBefore + 1);
        EXPECT_TRUE(state->comm.Setuped);
        ASSERT_EQ(closeCommunication(*state), ZV_OK);
        EXPECT_EQ(c.transport->closes, closesBefore + 1);
        EXPECT_FALSE(state->comm.Setuped);
        EXPECT_FALSE(running());
    }
}

// With no model set, nothing is opened and the lock is left free.
TEST_F(CommunicationTest, OperationsBeforeAnyModelIsSetGive210) {
    EXPECT_EQ(startCommunication(*state), ZV_STATUS_UNKNOWN_MODEL);
    EXPECT_FALSE(state->comm.Setuped);
    EXPECT_FALSE(running());
    EXPECT_EQ(serial.opens + oneWire.opens + usb.opens, 0);
}

// The refused second start does not open again: serial.opens stays 1.
TEST_F(CommunicationTest, SecondStartGives212UntilClosed) {
    state->downloader.model = 1;
    EXPECT_EQ(startCommunication(*state), ZV_OK);
    EXPECT_EQ(startCommunication(*state), ZV_STATUS_ALREADY_STARTED);
    EXPECT_EQ(serial.opens, 1);
    EXPECT_EQ(closeCommunication(*state), ZV_OK);
    EXPECT_EQ(startCommunication(*state), ZV_OK);
}

TEST_F(CommunicationTest, FailedOpenReturnsTheTransportCodeAndCleansUp) {
    struct Case {
        uint8_t model;
        ScriptedTransport* transport;
        int closesAfterFailure;
    };
    // closesAfterFailure mirrors each transport's closeAfterFailedOpen: serial and USB are closed
    // once, the 1-Wire transport never.
    for (const Case& c : {Case{1, &serial, 1}, Case{3, &oneWire, 0}, Case{7, &usb, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.model));
        c.transport->openResults = {164};
        state->downloader.model = c.model;
        // A stop requested before the failing start must be cleared by the time it returns.
        state->runtime.requestStop();
        EXPECT_EQ(startCommunication(*state), 164);
        EXPECT_EQ(c.transport->closes, c.closesAfterFailure);
        EXPECT_FALSE(state->comm.Setuped);
        EXPECT_FALSE(running());
        EXPECT_FALSE(state->runtime.stopRequested());
    }
}

// The stale NoFastPageRead flag must be cleared by start, and start pumps exactly once.
TEST_F(CommunicationTest, StartResetsTheFastPageReadProbeAndPumpsOnce) {
    state->nuv.NoFastPageRead = true;
    state->downloader.model = 7;
    ASSERT_EQ(startCommunication(*state), ZV_OK);
    EXPECT_FALSE(state->nuv.NoFastPageRead);
    EXPECT_EQ(HostCallbacks::pumpCalls, 1);
}

TEST_F(CommunicationTest, StopDuringStartIsLoggedButStartSucceeds) {
    // The stop arrives during start's pump. It is logged, yet the transport stays open.
    HostCallbacks::onPump = [this] { state->runtime.requestStop(); };
    state->downloader.model = 1;
    EXPECT_EQ(startCommunication(*state), ZV_OK);
    EXPECT_TRUE(state->comm.Setuped);
    EXPECT_EQ(state->runtime.log().latest(), "StartCommunication: 255 stopped by the user");
    EXPECT_FALSE(state->runtime.stopRequested()) << "the release clears the stop flag";
}

TEST_F(CommunicationTest, FailingCloseIsRetriedForOneSecondWithThePump) {
    state->downloader.model = 1;
    ASSERT_EQ(startCommunication(*state), ZV_OK);
    // The count restarts here because start already pumped once.
    HostCallbacks::pumpCalls = 0;
    serial.closeResults = {176};
    serial.closeCostMs = 100;
    EXPECT_EQ(closeCommunication(*state), 176);
    // Each attempt costs 100 ms. Attempts continue while one second has not yet passed: the tenth
    // ends at 1000 ms, so an eleventh runs, ending at 1100 ms, with one pump per attempt.
    EXPECT_EQ(serial.closes, 11) << "attempts end at 100 ... 1100 ms";
    EXPECT_EQ(HostCallbacks::pumpCalls, 11);
    EXPECT_FALSE(state->comm.Setuped);
    EXPECT_FALSE(running());
}

TEST_F(CommunicationTest, CloseSucceedingOnARetryReturnsZero) {
    state->downloader.model = 7;
    ASSERT_EQ(startCommunication(*state), ZV_OK);
    usb.closeResults = {189, 189, ZV_OK};
    EXPECT_EQ(closeCommunication(*state), ZV_OK);
    // The script fails twice and then succeeds, so close returns ZV_OK after three attempts.
    EXPECT_EQ(usb.closes, 3);
}

TEST_F(CommunicationTest, StopEndsTheCloseRetriesWithTheCloseResult) {
    state->downloader.model = 1;
    ASSERT_EQ(startCommunication(*state), ZV_OK);
    serial.closeResults = {176};
    HostCallbacks::onPump = [this] { state->runtime.requestStop(); };
    // The pump's stop ends retrying after one attempt, and that attempt's code is returned.
    EXPECT_EQ(closeCommunication(*state), 176);
    EXPECT_EQ(serial.closes, 1);
    EXPECT_FALSE(state->runtime.stopRequested());
}

TEST_F(CommunicationTest, CloseWithAnUnknownModelGives210AndKeepsSetuped) {
    state->downloader.model = 9;
    // Setuped is forced true with no open, so an unknown model has nothing to close.
    state->comm.Setuped = true;  // nothing was opened through a transport
    state->runtime.requestStop();
    EXPECT_EQ(closeCommunication(*state), ZV_STATUS_UNKNOWN_MODEL);
    EXPECT_TRUE(state->comm.Setuped);
    EXPECT_EQ(state->comm.lock().counter(), 0);
    EXPECT_FALSE(state->runtime.stopRequested());
}

TEST_F(CommunicationTest, CloseClosesTheOpenedTransportAfterAModelChange) {
    state->downloader.model = 1;
    ASSERT_EQ(startCommunication(*state), ZV_OK);
    state->downloader.model = 9;
    // Close uses the transport opened at start, serial, even though model 9 names none.
    EXPECT_EQ(closeCommunication(*state), ZV_OK);
    EXPECT_EQ(serial.closes, 1);
    EXPECT_FALSE(state->comm.Setuped);
    state->downloader.model = 7;
    ASSERT_EQ(startCommunication(*state), ZV_OK);
    EXPECT_EQ(usb.opens, 1);
}

TEST_F(CommunicationTest, CloseRequestedFromThePumpDuringStartIsBusy) {
    uint8_t nested = ZV_OK;
    // The nested close runs inside start's pump while start holds the lock, so it is refused and
    // serial is never closed.
    HostCallbacks::onPump = [&] { nested = closeCommunication(*state); };
    state->downloader.model = 1;
    EXPECT_EQ(startCommunication(*state), ZV_OK);
    EXPECT_EQ(nested, ZV_STATUS_BUSY);
    EXPECT_EQ(serial.closes, 0);
}

TEST_F(CommunicationTest, DispatcherIsRefusedWhileTheEventDownloaderRuns) {
    state->downloader.model = 1;
    // The event downloader's run lock is taken first, so the dispatcher's start is refused until
    // releaseRun.
    ASSERT_EQ(state->nuv.lock().canIRun(), ZV_OK);
    EXPECT_EQ(startCommunication(*state), ZV_STATUS_BUSY);
    EXPECT_FALSE(running()) << "the dispatcher's own counter is what the host sees";
    state->nuv.lock().releaseRun();
    EXPECT_EQ(startCommunication(*state), ZV_OK);
}

}  // namespace
}  // namespace zorvik
