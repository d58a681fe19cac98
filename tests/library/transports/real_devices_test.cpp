// The transports on the real back ends, where a machine without adapters
// can still show what a user would meet: a port whose modem lines cannot be
// driven, a USB bridge driver that finds no device.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <string>

#include "foundation/runtime.h"
#include "platform/libftdi_driver.h"
#include "platform/posix_onewire_driver.h"
#include "platform/posix_serial_port.h"
#include "library/support/pseudo_terminal.h"
#include "transports/mt_kwa.h"
#include "transports/mt_kwc.h"
#include "transports/mt_kwu.h"

namespace zorvik {
namespace {

TEST(RealSerialPortTest, AdapterOnAPortWithoutModemLinesFailsToPowerAndReleasesThePort) {
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    OPEN_PSEUDO_TERMINAL_OR_SKIP(master, slave, name.data());
    ::close(slave);

    VirtualClock clock;
    Runtime runtime(clock);
    PosixSerialPort port;
    MTDownloader downloader;
    downloader.port = name.data();
    MTKWA kwa(runtime, port, downloader);

    // A pseudo-terminal has no RTS line to power the adapter from.
    EXPECT_EQ(kwa.open(), ZV_STATUS_KWA_CLEAR_RTS);
    EXPECT_EQ(runtime.log().latest(), "KWA.PowerOFF: 161 RTS could not be cleared");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(kwa.close(), ZV_STATUS_KWA_CLEAR_RTS);
    EXPECT_FALSE(port.isOpen()) << "the port is released even though the adapter could not be powered down";

    downloader.port = "/dev/zorvik-no-such-port";
    EXPECT_EQ(kwa.open(), ZV_STATUS_KWA_OPEN);
    ::close(master);
}

// A pseudo-terminal echoes nothing: no 1-Wire master of either kind
// answers on it, and a port that does not exist cannot be opened. Either
// way no session starts, and the log says why.
TEST(RealOneWireDriverTest, NoMasterOnAPortAndNoPortAreToldApart) {
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    OPEN_PSEUDO_TERMINAL_OR_SKIP(master, slave, name.data());
    ::close(slave);

    VirtualClock clock;
    Runtime runtime(clock);
    PosixOneWireDriver real(clock);
    MTDownloader downloader;
    rChip chip{};
    MTKWC kwc(runtime, real.driver(), downloader, chip);

    downloader.port = name.data();
    EXPECT_EQ(kwc.open(), ZV_STATUS_KWC_NO_DRIVER);
    EXPECT_EQ(runtime.log().latest(), "KWC.StartSession (no 1-Wire master answers on " + std::string(name.data()) +
                                          "): 141 the 1-Wire driver session cannot start");

    downloader.port = "/dev/zorvik-no-such-port";
    EXPECT_EQ(kwc.open(), ZV_STATUS_KWC_NO_DRIVER);
    EXPECT_EQ(runtime.log().latest(),
              "KWC.StartSession (/dev/zorvik-no-such-port could not be opened: open /dev/zorvik-no-such-port: No "
              "such file or directory): 141 the 1-Wire driver session cannot start");
    ::close(master);
}

TEST(RealUsbBridgeTest, NoDeviceOpensNothingAndTheFirstExchangeFailsWithInvalidHandle) {
    VirtualClock clock;
    LibFtdiDriver driver(clock);
    uint32_t count = 0;
    if (driver.deviceCount(count) != kFtOk || count != 0)
        GTEST_SKIP() << "this machine has a USB bridge device, or no USB access at all";

    Runtime runtime(clock);
    MTDownloader downloader;
    rChip chip{};
    MTKWU kwu(runtime, driver, downloader, chip);
    EXPECT_EQ(kwu.open(), ZV_OK);
    EXPECT_FALSE(kwu.hasDevice());
    EXPECT_EQ(kwu.identifyAdapter(), kFtInvalidHandle);
    EXPECT_NE(runtime.log().full().find("FT_Write: 1"), std::string::npos) << runtime.log().full();
}

}  // namespace
}  // namespace zorvik
