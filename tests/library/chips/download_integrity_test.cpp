// What a status 0 from a chip download promises: the bytes handed back are
// exactly what the chip holds. The fault paths on the simulator: bits
// misread on the 1-Wire bus behind the adapters' own checks, answers that
// come late, a DS1977 transfer chip on the serial adapters, a page-pair
// stream stopped mid-way, and pair answers with a nonzero status.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "adapters/fault_plan.h"
#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "devices/usb_chip_download.h"
#include "foundation/library_state.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "library/chips/night_stream.h"
#include "library/support/host_callbacks.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using kwsim::FaultKind;
using kwsim::FaultRule;
using nlohmann::json;
using test::ChipInstallation;
using test::HostCallbacks;

constexpr uint8_t kPagePairs = 0xC3;

Bytes readerStream(int touches) { return test::nightStream(3131, touches); }

// One installation of the model with a transfer chip of the type holding
// `stream` behind its info page.
class Installed {
public:
    Installed(uint8_t model, const Bytes& stream, const char* type = "DS1996", json adapter = json::object())
        : model_(model), stream_(stream) {
        rig = std::make_unique<ChipInstallation>(model, json{{"type", type}}, std::move(adapter));
        EXPECT_EQ(rig->open(), ZV_OK) << rig->log();
        const uint8_t pageLength = std::string(type) == "DS1977" ? 64 : 32;
        rig->chip().load(0, test::transferPage(pageLength, static_cast<uint16_t>(stream.size())));
        rig->chip().load(pageLength, stream);
    }

    uint8_t touch() { return chipTouch(*rig->state); }
    uint8_t download() {
        rig->state->downloadedBytes = 0;
        return model_ == ZV_MODEL_KWD ? usbChipDownload(*rig->state) : pageDownload(*rig->state);
    }
    // Chip_Download as the host calls it.
    uint8_t chipDownloadAsHost() {
        rig->state->downloadedBytes = 0;
        return chipDownload(*rig->state);
    }
    Bytes downloaded() const {
        const LibraryState& state = *rig->state;
        return Bytes(state.downloadData, state.downloadData + state.downloadedBytes);
    }
    bool exact() const { return downloaded() == stream_; }
    kwsim::AdapterFirmware& firmware() { return *rig->adapterFirmware(); }
    // The index the firmware gives the next frame it takes.
    uint32_t nextFrame() {
        const auto& entries = firmware().frameLog().entries();
        return entries.empty() ? 0 : entries.back().frame + 1;
    }

    std::unique_ptr<ChipInstallation> rig;

private:
    uint8_t model_;
    Bytes stream_;
};

class DownloadIntegrity : public ::testing::TestWithParam<uint8_t> {};

// ---------------------------------------------------------------- the bus behind the adapter's check

TEST_P(DownloadIntegrity, BitMisreadOnTheBusNeverPassesForTheChipsByte) {
    const Bytes stream = readerStream(60);  // 490 bytes
    for (const uint32_t flips : {1u, 2u, 33u}) {
        Installed chip(GetParam(), stream);
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        // The next bytes the chip sends are misread on the bus: the adapter's
        // CRC or sum is formed over what it read, so it holds.
        chip.rig->chip().faults().flipNextReads(flips);
        const uint8_t status = chip.download();
        EXPECT_EQ(status, ZV_OK) << chip.rig->log();
        EXPECT_TRUE(chip.exact()) << flips << " bytes misread";
    }
}

TEST_P(DownloadIntegrity, NoisyBusGivesExactBytesOrAFailure) {
    const Bytes stream = readerStream(120);  // 970 bytes
    int exact = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Installed chip(GetParam(), stream);
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        chip.rig->chip().faults().setFlakyReads(0.001, seed);
        const uint8_t status = chip.download();
        if (status == ZV_OK) {
            EXPECT_TRUE(chip.exact()) << "seed " << seed << ": status 0 with wrong bytes";
            exact += chip.exact() ? 1 : 0;
        }
    }
    EXPECT_GE(exact, 18) << "the noise is mended by reading again";
}

// ---------------------------------------------------------------- a late answer

TEST_P(DownloadIntegrity, LateAnswerLeavesTheDownloadExactOrFailedAndLaterTouchesWork) {
    const Bytes stream = readerStream(60);
    for (const bool slow : {false, true}) {
        if (slow && GetParam() == ZV_MODEL_KWD) continue;
        for (uint32_t offset = 0; offset < 14; ++offset) {
            Installed chip(GetParam(), stream);
            ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
            chip.rig->state->nuv.NoFastPageRead = slow;
            // On the USB adapter a download is two stream requests: the
            // late answer is one of their pairs.
            const FaultRule late = FaultRule::of(FaultKind::Late, 1500);
            chip.firmware().faults().add(GetParam() == ZV_MODEL_KWD
                                             ? late.atFrame(chip.nextFrame() + offset / 8).atPair(offset % 8)
                                             : late.atFrame(chip.nextFrame() + offset));
            const uint8_t status = chip.download();
            if (status == ZV_OK) {
                EXPECT_TRUE(chip.exact()) << "slow " << slow << " offset " << offset << ": shifted data with 0\n"
                                          << chip.rig->log();
            }
            // Later touches and downloads work.
            EXPECT_EQ(chip.touch(), ZV_OK) << "slow " << slow << " offset " << offset << "\n" << chip.rig->log();
            EXPECT_EQ(chip.rig->state->chip.ActualSize, static_cast<int32_t>(stream.size()));
            EXPECT_EQ(chip.download(), ZV_OK) << "slow " << slow << " offset " << offset << "\n" << chip.rig->log();
            EXPECT_TRUE(chip.exact()) << "slow " << slow << " offset " << offset;
        }
    }
}

TEST_P(DownloadIntegrity, LateAnswerDuringATouchLeavesLaterTouchesWorking) {
    const Bytes stream = readerStream(20);
    // The frames of one touch: the late answer is one of them.
    uint32_t frames = 0;
    {
        Installed chip(GetParam(), stream);
        const uint32_t before = chip.nextFrame();
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        frames = chip.nextFrame() - before;
    }
    ASSERT_GT(frames, 1u);
    for (uint32_t offset = 0; offset < frames; ++offset) {
        Installed chip(GetParam(), stream);
        chip.firmware().faults().add(FaultRule::of(FaultKind::Late, 1500).atFrame(chip.nextFrame() + offset));
        (void)chip.touch();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(chip.touch(), ZV_OK) << "offset " << offset << " touch " << i << "\n" << chip.rig->log();
        }
        EXPECT_EQ(chip.rig->state->chip.ActualSize, static_cast<int32_t>(stream.size()));
        EXPECT_EQ(chip.download(), ZV_OK) << chip.rig->log();
        EXPECT_TRUE(chip.exact()) << "offset " << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, DownloadIntegrity, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWE, ZV_MODEL_KWD),
                         test::modelName);

// ---------------------------------------------------------------- DS1977 transfer chips

class Ds1977Download : public ::testing::TestWithParam<uint8_t> {};

TEST_P(Ds1977Download, TransferChipDownloadsExactlyItsBytes) {
    for (const int touches : {3, 11, 30, 200}) {
        const Bytes stream = readerStream(touches);
        Installed chip(GetParam(), stream, "DS1977");
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        ASSERT_EQ(chip.rig->state->chip.ActualSize, static_cast<int32_t>(stream.size()));
        ASSERT_EQ(chip.chipDownloadAsHost(), ZV_OK) << chip.rig->log();
        EXPECT_EQ(chip.downloaded(), stream) << touches << " touches";
        EXPECT_EQ(chip.rig->state->events.Count, 1 + 1 + touches);
    }
}

// The chip's CRC covers what it sent: a bit misread once is read again, and
// a weak cell that reads differently every time (its CRC holding each time)
// never passes for data.
TEST_P(Ds1977Download, MisreadBitIsCaughtAndAWeakCellFails) {
    const Bytes stream = readerStream(30);
    {
        Installed chip(GetParam(), stream, "DS1977");
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        chip.rig->chip().faults().flipNextReads(1);
        ASSERT_EQ(chip.chipDownloadAsHost(), ZV_OK) << chip.rig->log();
        EXPECT_EQ(chip.downloaded(), stream);
    }
    {
        Installed chip(GetParam(), stream, "DS1977");
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        chip.rig->chip().faults().setUnstablePage(2);
        EXPECT_NE(chip.chipDownloadAsHost(), ZV_OK) << "a weak cell at page 2";
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Ds1977Download, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWE, ZV_MODEL_KWD),
                         test::modelName);

// ---------------------------------------------------------------- the page-pair stream

TEST(UsbPairStream, StopMidStreamThenTouchAndDownloadAgain) {
    const Bytes stream = readerStream(300);  // 2 410 bytes: 38 pairs
    for (const int stopAt : {2, 5, 9}) {
        Installed chip(ZV_MODEL_KWD, stream);
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        chip.rig->state->runtime.setApplicationPM(&HostCallbacks::pump);
        int pumps = 0;
        HostCallbacks::onPump = [&] {
            if (++pumps == stopAt) chip.rig->state->runtime.requestStop();
        };
        EXPECT_EQ(chip.download(), ZV_STATUS_STOPPED);
        HostCallbacks::onPump = nullptr;
        chip.rig->state->runtime.clearStop();
        EXPECT_EQ(chip.touch(), ZV_OK) << "stop at " << stopAt << "\n" << chip.rig->log();
        EXPECT_EQ(chip.rig->state->chip.ActualSize, static_cast<int32_t>(stream.size()));
        EXPECT_EQ(chip.download(), ZV_OK) << chip.rig->log();
        EXPECT_TRUE(chip.exact()) << "stop at " << stopAt;
    }
}

TEST(UsbPairStream, LaterPairWithANonzeroStatusIsNotTakenAsData) {
    const Bytes stream = readerStream(60);  // 490 bytes: 8 pairs
    for (const uint32_t pair : {1u, 3u, 7u}) {
        Installed chip(ZV_MODEL_KWD, stream);
        ASSERT_EQ(chip.touch(), ZV_OK) << chip.rig->log();
        // The status byte says the adapter failed; the rest is intact.
        chip.firmware().faults().add(FaultRule::of(FaultKind::FlipBit, 2).onCommand(kPagePairs).atPair(pair));
        ASSERT_EQ(chip.download(), ZV_OK) << chip.rig->log();
        EXPECT_TRUE(chip.exact()) << "pair " << pair;
        EXPECT_TRUE(chip.rig->logged(174, "KWU.Read")) << "pair " << pair << "\n" << chip.rig->log();
    }
}

}  // namespace
}  // namespace zorvik
