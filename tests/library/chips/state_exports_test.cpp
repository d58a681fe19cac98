// The communication-state exports on the library state of this process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/library_state.h"
#include "library/support/host_callbacks.h"
#include "zorvik.h"

namespace zorvik {
namespace {

using test::HostCallbacks;

class StateExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostCallbacks::reset();
        logClear();
    }
    void TearDown() override {
        SetApplicationPM(nullptr);
        SetDataShow(nullptr);
        Downloader_SetModel(0);
    }
};

std::string shortString(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

TEST_F(StateExportsTest, ModelAndPortRoundTrip) {
    Downloader_SetModel(7);
    EXPECT_EQ(Downloader_GetModel(), 7);
    Downloader_SetModel(0xFF);
    EXPECT_EQ(Downloader_GetModel(), 255) << "zero-extended";

    uint8_t port[256] = {12};
    std::memcpy(port + 1, "/dev/ttyUSB0", 12);
    Downloader_SetCom(port);
    uint8_t out[256];
    std::memset(out, 0xAA, sizeof out);
    Downloader_GetCom(out);
    EXPECT_EQ(shortString(out), "/dev/ttyUSB0");
    Downloader_GetCom(nullptr);  // a null buffer is left alone
}

TEST_F(StateExportsTest, StopBeforeAnOperationDoesNotCancelLaterOnes) {
    Downloader_SetModel(9);
    STOPIT();
    EXPECT_TRUE(libraryState().runtime.stopRequested());
    EXPECT_EQ(StartCommunication(), ZV_STATUS_UNKNOWN_MODEL);
    EXPECT_FALSE(libraryState().runtime.stopRequested());
    EXPECT_FALSE(GetRunning());
    EXPECT_FALSE(GetSetuped());
}

TEST_F(StateExportsTest, HeldDispatcherLockShowsAsRunningAndRefusesClose) {
    // Held the way a running operation holds it while the host's pump runs.
    RunScope run(libraryState().comm.lock());
    ASSERT_TRUE(run.held());
    EXPECT_TRUE(GetRunning());
    EXPECT_EQ(CloseCommunication(), ZV_STATUS_BUSY);
    EXPECT_STREQ(logGet(), "CanIRun: 211 busy: another operation is running");
}

TEST_F(StateExportsTest, DebugSwitchAndDoubleTouchCallbackAreStored) {
    DEBUG_Set(1, -2, 7);
    const DebugDownload& debug = libraryState().debugDownload;
    EXPECT_TRUE(debug.enabled);
    EXPECT_EQ(debug.downloadTo, -2);
    EXPECT_TRUE(debug.DoNotProcess);
    DEBUG_Set(0, 0, 0);
    EXPECT_FALSE(debug.enabled);

    auto ignore = [](int64_t) ZORVIK_CALL -> zvBool { return 1; };
    NUV_SetIgnoreDoubleTouch(ignore);
    EXPECT_EQ(libraryState().nuvSettings.IgnoreDoubleTouch, static_cast<fceNUVIgnoreDoubleTouch>(ignore));
    NUV_SetIgnoreDoubleTouch(nullptr);
    EXPECT_EQ(libraryState().nuvSettings.IgnoreDoubleTouch, nullptr);
}

TEST_F(StateExportsTest, LogTextsStayValidUntilTheNextCallOfTheSameExport) {
    Downloader_SetModel(9);
    StartCommunication();
    const char* latest = logGet();
    const std::string copy = latest;
    CloseCommunication();  // logs another line
    const char* full = logGetFull();
    EXPECT_EQ(std::string(latest), copy) << "logGetFull does not disturb logGet's text";
    EXPECT_EQ(std::string(full),
              "StartCommunication: 210 unknown adapter model\nCloseCommunication: 210 unknown adapter model\n");
    logClear();
    EXPECT_STREQ(logGet(), "");
}

}  // namespace
}  // namespace zorvik
