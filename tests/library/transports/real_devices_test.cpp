// The transports on the real back ends, where a machine without adapters
// can still show what a user would meet: a port whose modem lines cannot be
// driven, a USB bridge driver that finds no device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/library_state.h"
#include "foundation/runtime.h"
#include "library/support/pseudo_terminal.h"
#include "library/support/unopenable_port.h"
#include "platform/libftdi_driver.h"
#include "platform/posix_onewire_driver.h"
#include "platform/posix_serial_port.h"
#include "platform/process_platform.h"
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

// A port that cannot be opened fails the first step, and its log line says
// why in the system's words: a user can tell a missing port from one they
// have no right to.
TEST(RealSerialPortTest, APortThatCannotBeOpenedLogsTheSystemsReason) {
    VirtualClock clock;
    Runtime runtime(clock);
    PosixSerialPort port;
    MTDownloader downloader;
    MTKWA kwa(runtime, port, downloader);

    char folder[] = "/tmp/zorvik-port-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    downloader.port = std::string(folder) + "/ttyS0";
    EXPECT_EQ(kwa.open(), ZV_STATUS_KWA_OPEN);
    EXPECT_EQ(runtime.log().latest(), "KWA.InitCommunication (open " + downloader.port +
                                          ": No such file or directory): 164 the port could not be opened");
    ::rmdir(folder);

    test::UnopenablePort forbidden;
    if (forbidden.path().empty()) GTEST_SKIP() << forbidden.why();
    downloader.port = forbidden.path();
    uint8_t status = 0;
    {
        std::optional<test::ActingAsNobody> nobody;
        if (forbidden.openerIsNobody()) {
            nobody.emplace();
            if (!nobody->acting()) GTEST_SKIP() << "root cannot act as the unprivileged user here";
        }
        const int probe = ::open(forbidden.path().c_str(), O_RDWR | O_NOCTTY);
        if (probe >= 0) {
            ::close(probe);
            GTEST_SKIP() << "this user may open any file, so no port can be closed to it";
        }
        status = kwa.open();
    }
    EXPECT_EQ(status, ZV_STATUS_KWA_OPEN);
    EXPECT_EQ(runtime.log().latest(), "KWA.InitCommunication (open " + forbidden.path() +
                                          ": Permission denied): 164 the port could not be opened");
}

// Through the exports: after a start that failed to open the port, the
// clean-up's failure (powering down an adapter on a port that never opened)
// is in the full log, but the log's latest line names the open's cause.
TEST(RealSerialPortTest, TheLogsLatestLineAfterAFailedStartIsTheOpensCause) {
    if (!processPlatformNote().empty()) GTEST_SKIP() << "this process runs on the simulator";
    char folder[] = "/tmp/zorvik-port-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/ttyS0";
    std::array<uint8_t, 256> port{static_cast<uint8_t>(path.size())};
    std::memcpy(port.data() + 1, path.data(), path.size());
    Downloader_SetModel(ZV_MODEL_KWA);
    Downloader_SetCom(port.data());
    logClear();

    EXPECT_EQ(StartCommunication(), ZV_STATUS_KWA_OPEN);
    const std::string cause = "KWA.InitCommunication (open " + path + ": No such file or directory): 164";
    EXPECT_EQ(std::string(logGet()).rfind(cause, 0), 0u) << logGet();
    const std::string full = logGetFull();
    EXPECT_NE(full.find("KWA.PowerOFF"), std::string::npos) << full;
    EXPECT_LT(full.find(cause), full.find("KWA.PowerOFF")) << full;
    EXPECT_FALSE(GetSetuped());
    Downloader_SetModel(0);
    logClear();
    ::rmdir(folder);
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
    EXPECT_NE(runtime.log().full().find("FT_Write (no USB adapter is open): 1"), std::string::npos)
        << runtime.log().full();
}

}  // namespace
}  // namespace zorvik
