// No bridge is attached where these tests run: they check what a user without
// the adapter sees, and that nothing reaches libftdi without an open device.
#include "platform/libftdi_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace zorvik {
namespace {

TEST(LibFtdiBaudTest, DivisorGivesTheBaseClockDividedAndRefusesZeroAndOne) {
    const struct {
        uint16_t divisor;
        uint32_t baud;
    } cases[] = {
        {6, 500000}, {13, 230769}, {2, 1500000}, {3, 1000000}, {0xFFFF, 45}, {0, 0}, {1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ftdiBaudFromDivisor(c.divisor), c.baud) << c.divisor;
}

class LibFtdiDriverTest : public testing::Test {
protected:
    VirtualClock clock_;
    LibFtdiDriver driver_{clock_};
};

TEST_F(LibFtdiDriverTest, CountsNoDevicesOrReportsTheUsbStackUnavailable) {
    uint32_t count = 77;
    const FtStatus status = driver_.deviceCount(count);
    // Where libusb cannot start (no USB subsystem in a sandbox) the count
    // fails with the documented I/O error instead.
    if (status != kFtOk) {
        EXPECT_EQ(status, kFtIoError) << driver_.lastError();
    }
    EXPECT_EQ(count, 0u);
}

TEST_F(LibFtdiDriverTest, OpeningAnAbsentAdapterFailsWithoutAHandle) {
    uint32_t count = 0;
    const FtStatus countStatus = driver_.deviceCount(count);
    const FtStatus expected = countStatus == kFtOk ? kFtDeviceNotFound : countStatus;
    for (FtOpenBy by : {FtOpenBy::Description, FtOpenBy::SerialNumber}) {
        FtHandle handle = 5;
        EXPECT_EQ(driver_.openEx("VARNO adapter KWD", by, handle), expected);
        EXPECT_EQ(handle, 0u);
    }
    FtHandle handle = 5;
    EXPECT_EQ(driver_.openEx("VARNO adapter KWD", static_cast<FtOpenBy>(3), handle), kFtInvalidParameter);
    EXPECT_EQ(handle, 0u);
}

TEST_F(LibFtdiDriverTest, EveryCallWithoutAnOpenDeviceIsAnInvalidHandle) {
    std::array<uint8_t, 4> buffer{1, 2, 3, 4};
    const std::function<FtStatus(FtHandle)> calls[] = {
        [&](FtHandle h) { return driver_.setDivisor(h, 6); },
        [&](FtHandle h) { return driver_.setDivisor(h, 1); },
        [&](FtHandle h) { return driver_.setDataCharacteristics(h, 8, 0, 0); },
        [&](FtHandle h) { return driver_.setTimeouts(h, 600, 1400); },
        [&](FtHandle h) { return driver_.setRts(h); },
        [&](FtHandle h) { return driver_.clrRts(h); },
        [&](FtHandle h) { return driver_.setDtr(h); },
        [&](FtHandle h) { return driver_.clrDtr(h); },
        [&](FtHandle h) { return driver_.purge(h, kFtPurgeRx | kFtPurgeTx); },
        [&](FtHandle h) {
            uint32_t written = 99;
            const FtStatus status = driver_.write(h, buffer.data(), 4, written);
            EXPECT_EQ(written, 0u);
            return status;
        },
        [&](FtHandle h) {
            uint32_t got = 99;
            const FtStatus status = driver_.read(h, buffer.data(), 4, got);
            EXPECT_EQ(got, 0u);
            return status;
        },
        [&](FtHandle h) { return driver_.close(h); },
    };
    // 0 is no device; 1 is the handle an open device would get.
    for (FtHandle handle : {0u, 1u, 2u}) {
        for (const auto& call : calls) EXPECT_EQ(call(handle), kFtInvalidHandle) << "handle " << handle;
    }
    EXPECT_EQ(clock_.elapsedMs(), 0u);
}

}  // namespace
}  // namespace zorvik
