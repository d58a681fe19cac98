// Chip_Download and Chip_DownloadAndSave with a reader on the USB adapter:
// a G3 reader's raw download file with its settings block, its data deleted
// only once the file is written (and kept for a copy), and a G2 reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "chips/raw_download_file.h"
#include "library/devices/g3_installation.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using test::G3Installation;

Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class G3ReaderDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(rig.open(), ZV_OK);
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
        ASSERT_EQ(rig.state->chip.SensorInfo.Hardware, 3);
        used = rig.reader().usedBytes();
        ASSERT_GT(used, 0u);
        folder = std::filesystem::temp_directory_path() / ("g3-download-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    G3Installation rig{{{"firmware", 2}, {"clock", "2026-12-12T08:00:00"}, {"serial", 5150},
                        {"events", {{"touches", 120}, {"seed", 9}}}}};
    uint32_t used = 0;
    std::filesystem::path folder;
};

TEST_F(G3ReaderDownload, FileHoldsTheSettingsBlockAndTheDataThenTheReaderIsEmptied) {
    const Bytes memory(rig.reader().bank(0).begin(), rig.reader().bank(0).begin() + used);
    const Bytes settings(rig.reader().settings().begin(), rig.reader().settings().end());
    rig.state->chip.Purpose = 1;
    const std::filesystem::path file = folder / "reader.qvd";
    ASSERT_EQ(chipDownloadAndSave(*rig.state, file), ZV_OK) << rig.state->runtime.log().full();

    // FB 03, the reader block (firmware, the reader's clock, the byte count,
    // two zeros, the rest of its settings memory), then the data.
    const Bytes saved = fileBytes(file);
    ASSERT_EQ(saved.size(), 2 + 128 + memory.size());
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 2), (Bytes{0xFB, 0x03}));
    EXPECT_EQ(saved[2], 2) << "firmware";
    const auto clock = rig.reader().clockRegisters();
    EXPECT_EQ(Bytes(saved.begin() + 3, saved.begin() + 10), Bytes(clock.begin(), clock.end()));
    EXPECT_EQ(saved[10] | saved[11] << 8, static_cast<int>(used));
    EXPECT_EQ(Bytes(saved.begin() + 12, saved.begin() + 14), Bytes(2, 0));
    EXPECT_EQ(Bytes(saved.begin() + 14, saved.begin() + 130), Bytes(settings.begin() + 12, settings.end()));
    EXPECT_EQ(Bytes(saved.begin() + 130, saved.end()), memory);
    EXPECT_EQ(rig.reader().usedBytes(), 0u) << "deleted once the file was written";
    EXPECT_EQ(rig.reader().sessionsClosed(), 1u);

    // The download opens with its own event and the reader's header (its
    // serial, the clock read at the touch); the file decodes into the same
    // events, each naming the reader.
    const std::vector<rEvent> downloaded(rig.state->events.Event, rig.state->events.Event + rig.state->events.Count);
    ASSERT_EQ(downloaded.size(), 2u + 120u);
    EXPECT_EQ(downloaded[0].EventType, 2);
    EXPECT_EQ(downloaded[1].EventType, 1);
    EXPECT_EQ(downloaded[1].NUV_ID, 5150);
    ASSERT_EQ(chipLoadAndProcess(*rig.state, file), ZV_OK);
    const rNUVData& loaded = rig.state->events;
    ASSERT_EQ(loaded.Count, static_cast<int32_t>(downloaded.size()));
    EXPECT_EQ(loaded.Event[0].EventType, 2);
    for (size_t i = 1; i < downloaded.size(); ++i) {
        const rEvent& a = loaded.Event[i];
        const rEvent& b = downloaded[i];
        EXPECT_TRUE(a.NUV_ID == 5150 && b.NUV_ID == 5150 && a.EventType == b.EventType && a.DateTime == b.DateTime && a.lengthID == b.lengthID &&
                    std::memcmp(&a.ID, &b.ID, sizeof a.ID) == 0 && a.Info == b.Info)
            << "event " << i + 1;
    }
}

TEST_F(G3ReaderDownload, CopyPurposeKeepsTheData) {
    rig.state->chip.Purpose = 2;
    ASSERT_EQ(chipDownloadAndSave(*rig.state, folder / "copy.qvd"), ZV_OK);
    EXPECT_EQ(rig.reader().usedBytes(), used);
    EXPECT_EQ(rig.reader().deletions(), 0u);
    EXPECT_EQ(rig.reader().sessionsClosed(), 1u);
}

TEST_F(G3ReaderDownload, DataStayInTheReaderWhenTheFileCannotBeWritten) {
    rig.state->chip.Purpose = 1;
    EXPECT_EQ(chipDownloadAndSave(*rig.state, folder / "missing" / "reader.qvd"), ZV_STATUS_FILE);
    EXPECT_EQ(rig.reader().usedBytes(), used);
    EXPECT_EQ(rig.reader().deletions(), 0u);
    EXPECT_EQ(rig.reader().sessionsClosed(), 1u) << "its session is closed all the same";
}

TEST_F(G3ReaderDownload, ChipDownloadDeletesUnlessACopy) {
    rig.state->chip.Purpose = 2;
    ASSERT_EQ(chipDownload(*rig.state), ZV_OK);
    EXPECT_EQ(rig.reader().usedBytes(), used);
    EXPECT_EQ(rig.state->downloadedBytes, static_cast<int32_t>(used));
    rig.state->chip.Purpose = 10;
    ASSERT_EQ(chipDownload(*rig.state), ZV_OK);
    EXPECT_EQ(rig.reader().usedBytes(), 0u);
}

TEST(G2ReaderDownload, ChipDownloadDecodesTheReadersNight) {
    VirtualClock clock{0, 46368.375};
    kwsim::Simulator simulator(
        nlohmann::json{{"usbAdapter", {{"g2Reader", {{"serial", 100232}, {"night", {{"seed", 3}}}}}}}}, clock);
    LibraryState state(simulator.platform());
    state.downloader.model = ZV_MODEL_KWD;
    state.downloader.port = "COM1";
    ASSERT_EQ(startCommunication(state), ZV_OK);
    ASSERT_EQ(chipTouch(state), ZV_OK);
    ASSERT_EQ(state.chip.Sensor, 1);
    ASSERT_EQ(chipDownload(state), ZV_OK) << state.runtime.log().full();
    EXPECT_GT(state.events.Count, 10);
    EXPECT_EQ(state.events.Event[1].EventType, 1);
    EXPECT_EQ(state.events.Event[1].NUV_ID, 100232);
}

}  // namespace
}  // namespace zorvik
