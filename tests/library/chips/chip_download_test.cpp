// Chip_Download and Chip_DownloadAndSave on the chips of every adapter
// model: the purpose check, the busy locks, and the raw download file that
// loads back into the same events.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "chips/raw_download_file.h"
#include "foundation/busy_lock.h"
#include "foundation/date_time.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "scenario/info_page.h"
#include "library/chips/night_stream.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ChipInstallation;

Bytes readerStream(int touches) { return test::nightStream(2024, touches, 15.0, kwsim::RecordForm::Compact); }

Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<rEvent> eventsOf(const LibraryState& state) {
    return {state.events.Event, state.events.Event + state.events.Count};
}

class ChipDownload : public ::testing::TestWithParam<uint8_t> {
protected:
    void SetUp() override {
        ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        rig.chip().load(0, test::transferPage(32, static_cast<uint16_t>(stream.size())));
        rig.chip().load(32, stream);
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
        folder = std::filesystem::temp_directory_path() / ("chip-download-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    const Bytes stream = readerStream(40);
    ChipInstallation rig{GetParam(), {{"type", "DS1996"}}};
    std::filesystem::path folder;
};

TEST_P(ChipDownload, SavedFileLoadsBackIntoTheSameEvents) {
    const std::filesystem::path file = folder / "night.qvd";
    ASSERT_EQ(chipDownloadAndSave(*rig.state, file), ZV_OK) << rig.log();
    EXPECT_EQ(fileBytes(file), stream) << "exactly the downloaded bytes";
    const std::vector<rEvent> downloaded = eventsOf(*rig.state);
    ASSERT_EQ(downloaded.size(), 1u + 1 + 40);

    rig.state->events.Count = 0;
    ASSERT_EQ(chipLoadAndProcess(*rig.state, file), ZV_OK);
    const std::vector<rEvent> loaded = eventsOf(*rig.state);
    ASSERT_EQ(loaded.size(), downloaded.size());
    for (size_t i = 1; i < loaded.size(); ++i) {  // event 1 carries the time of each decode
        EXPECT_EQ(std::memcmp(&loaded[i], &downloaded[i], sizeof(rEvent)), 0) << "event " << i + 1;
    }
}

TEST_P(ChipDownload, UnwritableFileGives231AndKeepsTheDownload) {
    EXPECT_EQ(chipDownloadAndSave(*rig.state, folder / "missing" / "night.qvd"), ZV_STATUS_FILE);
    EXPECT_TRUE(rig.logged(ZV_STATUS_FILE, "Chip_DownloadAndSave")) << rig.log();
    EXPECT_EQ(rig.state->downloadedBytes, static_cast<int32_t>(stream.size()));
}

TEST_P(ChipDownload, OnlyTransferAndCopyChipsAreDownloaded) {
    for (const int32_t purpose : {1, 2}) {
        rig.state->chip.Purpose = purpose;
        EXPECT_EQ(chipDownload(*rig.state), ZV_OK) << "purpose " << purpose << "\n" << rig.log();
        EXPECT_EQ(rig.state->downloadedBytes, static_cast<int32_t>(stream.size()));
    }
    if (GetParam() == ZV_MODEL_KWD) return;  // the USB adapter reads any data chip
    rig.state->chip.Purpose = 3;
    EXPECT_EQ(chipDownload(*rig.state), ZV_STATUS_WRONG_CHIP);
    rig.state->chip.Purpose = 0;
    const std::filesystem::path file = folder / "any.qvd";
    EXPECT_EQ(chipDownloadAndSave(*rig.state, file), ZV_OK) << "no purpose check when saving";
}

TEST_P(ChipDownload, BothDownloadsShareTheDispatchersLock) {
    RunScope held(rig.state->comm.lock());
    ASSERT_TRUE(held.held());
    EXPECT_EQ(chipDownload(*rig.state), ZV_STATUS_BUSY);
    EXPECT_EQ(chipDownloadAndSave(*rig.state, folder / "busy.qvd"), ZV_STATUS_BUSY);
    EXPECT_FALSE(std::filesystem::exists(folder / "busy.qvd"));
}

INSTANTIATE_TEST_SUITE_P(Models, ChipDownload,
                         ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWE, ZV_MODEL_KWC, ZV_MODEL_KWD), test::modelName);

}  // namespace
}  // namespace zorvik
