// A DS1996 data chip downloaded through the USB adapter's page-pair stream:
// the bytes kept, the end of the stream, recovery from a bad pair, the stop
// flag and the diagnostic settings.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/fault_plan.h"
#include "chips/chip_operations.h"
#include "devices/usb_chip_download.h"
#include "foundation/date_time.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "library/support/host_callbacks.h"
#include "library/chips/night_stream.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using kwsim::FaultKind;
using kwsim::FaultRule;
using test::ChipInstallation;
using test::HostCallbacks;

constexpr uint8_t kPagePairs = 0xC3;

Bytes readerStream(int touches) { return test::nightStream(815, touches); }

class UsbChipDownload : public ::testing::Test {
protected:
    // A DS1996 transfer chip holding `memory` behind its info page, of which
    // the first `used` bytes are data.
    void install(const Bytes& memory, size_t used) {
        if (!rig.state->comm.Setuped) {
            ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        }
        rig.chip().load(0, test::transferPage(32, static_cast<uint16_t>(used)));
        rig.chip().load(32, memory);
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
        rig.state->runtime.setApplicationPM(&HostCallbacks::pump);
        firmware().frameLog().clear();
    }
    Bytes downloaded() const {
        return Bytes(rig.state->downloadData, rig.state->downloadData + rig.state->downloadedBytes);
    }
    kwsim::AdapterFirmware& firmware() { return rig.simulator.usbAdapter()->firmware(); }

    ChipInstallation rig{ZV_MODEL_KWD, {{"type", "DS1996"}}};
};

TEST_F(UsbChipDownload, KeepsTheBytesBehindTheHeaderUpToTheEndAddress) {
    const Bytes stream = readerStream(11);  // 98 bytes: pages 1 to 4
    install(stream, stream.size());
    ASSERT_EQ(usbChipDownload(*rig.state), ZV_OK) << rig.log();
    EXPECT_EQ(downloaded(), stream);
    EXPECT_EQ(rig.state->events.Count, 1 + 1 + 11);
    EXPECT_EQ(firmware().frameLog().requests().size(), 2u) << "one request streams every pair, twice to verify";
}

TEST_F(UsbChipDownload, UsedSizeOnAPairBoundaryTakesNoPageBeyondIt) {
    // 64 bytes: pages 1 and 2; the stream's last pair also brings page 3.
    Bytes memory = readerStream(6);
    memory.resize(96, 0x44);
    install(memory, 64);
    ASSERT_EQ(usbChipDownload(*rig.state), ZV_OK) << rig.log();
    EXPECT_EQ(downloaded(), Bytes(memory.begin(), memory.begin() + 64));
}

TEST_F(UsbChipDownload, BadPairIsAskedForAgainWithAFreshRequest) {
    const Bytes stream = readerStream(30);  // 250 bytes: pages 1 to 8
    install(stream, stream.size());
    firmware().faults().add(FaultRule::of(FaultKind::WrongSum, 1).onCommand(kPagePairs).atPair(2));
    ASSERT_EQ(usbChipDownload(*rig.state), ZV_OK) << rig.log();
    EXPECT_EQ(downloaded(), stream);
    EXPECT_TRUE(rig.logged(220, "KWU_Chip_ReadPagesDownloader")) << rig.log();
    EXPECT_EQ(firmware().frameLog().requests().size(), 3u) << "two passes and the fresh request";
}

TEST_F(UsbChipDownload, EmptyChipAndDiagnosticSettings) {
    install({}, 0);
    EXPECT_EQ(usbChipDownload(*rig.state), ZV_STATUS_NOTHING_TO_DOWNLOAD);

    const Bytes stream = readerStream(4);
    install(stream, stream.size());
    rig.state->debugDownload = {true, 0, true};
    ASSERT_EQ(usbChipDownload(*rig.state), ZV_OK) << rig.log();
    EXPECT_EQ(rig.state->downloadedBytes, 8192 - 32) << "the whole capacity";
    EXPECT_EQ(rig.state->events.Count, 0) << "kept, not decoded";
}

TEST_F(UsbChipDownload, StopKeepsAndDecodesThePairsRead) {
    const Bytes stream = readerStream(30);
    install(stream, stream.size());
    int pumps = 0;
    HostCallbacks::onPump = [&] {
        if (++pumps == 3) rig.state->runtime.requestStop();
    };
    EXPECT_EQ(usbChipDownload(*rig.state), ZV_STATUS_STOPPED);
    EXPECT_EQ(downloaded(), Bytes(stream.begin(), stream.begin() + 32 + 64)) << "pages 1, 2 and 3";
    EXPECT_EQ(rig.state->events.Count, 1 + 1 + (96 - 10) / 8);
}

}  // namespace
}  // namespace zorvik
