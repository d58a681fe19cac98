// Chip_Download and Chip_DownloadAndSave with a reader on the USB adapter:
// a G3 reader's raw download file with its settings block, its data deleted
// only once the file is written (and kept for a copy), and a G2 reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "chips/raw_download_file.h"
#include "library/devices/g3_installation.h"
#include "library/support/host_callbacks.h"
#include "scenario/g3_reader_scenario.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using kwsim::FaultKind;
using kwsim::FaultRule;
using test::G3Installation;
using test::hex;
using test::HostCallbacks;

Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The reader's header (its serial) and every event it recorded; the
// header's time is the reader's clock when it was read, at the touch or at
// the save.
bool sameEvents(const std::vector<rEvent>& a, const rNUVData& b) {
    if (a.size() != static_cast<size_t>(b.Count) || a.size() < 2) return false;
    if (a[1].EventType != b.Event[1].EventType || a[1].NUV_ID != b.Event[1].NUV_ID) return false;
    for (size_t i = 2; i < a.size(); ++i) {
        const rEvent& x = a[i];
        const rEvent& y = b.Event[i];
        if (x.NUV_ID != y.NUV_ID || x.EventType != y.EventType || x.DateTime != y.DateTime ||
            x.lengthID != y.lengthID || std::memcmp(&x.ID, &y.ID, sizeof x.ID) != 0 || x.Info != y.Info)
            return false;
    }
    return true;
}

std::filesystem::path scratchFolder(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

class G3ReaderDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(rig.open(), ZV_OK);
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
        ASSERT_EQ(rig.state->chip.SensorInfo.Hardware, 3);
        used = rig.reader().usedBytes();
        ASSERT_GT(used, 0u);
        folder = scratchFolder("g3-download");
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


// Readers near full: the file of every length up to a whole bank loads back
// to the events the download handed over, and the reader is emptied.
TEST(G3FullReaderDownload, FileOfEveryLengthLoadsBackToTheSameEvents) {
    const std::filesystem::path folder = scratchFolder("g3-full");
    const auto settings = kwsim::g3FactorySettings(4242, "Full reader", true);
    const Bytes patrol = kwsim::g3PatrolEvents(settings, 46000.0, 20000, 5);
    ASSERT_GT(patrol.size(), 65536u);
    for (const size_t length : {65406u, 65407u, 65535u, 65536u}) {
        SCOPED_TRACE(length);
        const Bytes memory(patrol.begin(), patrol.begin() + static_cast<std::ptrdiff_t>(length));
        G3Installation rig({{"firmware", 2}, {"clock", "2026-12-12T08:00:00"}, {"serial", 4242}, {"eeprom1024", true},
                            {"eventMemory", hex(memory)}});
        ASSERT_EQ(rig.open(), ZV_OK);
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
        rig.state->chip.Purpose = 1;
        const auto file = folder / "full.qvd";
        ASSERT_EQ(chipDownloadAndSave(*rig.state, file), ZV_OK) << rig.state->runtime.log().full();
        EXPECT_EQ(fileBytes(file).size(), 2 + 128 + length);
        EXPECT_EQ(rig.reader().usedBytes(), 0u);
        const std::vector<rEvent> downloaded(rig.state->events.Event, rig.state->events.Event + rig.state->events.Count);
        EXPECT_GT(downloaded.size(), 10000u);
        ASSERT_EQ(chipLoadAndProcess(*rig.state, file), ZV_OK) << rig.state->runtime.log().full();
        EXPECT_TRUE(sameEvents(downloaded, rig.state->events))
            << downloaded.size() << " events downloaded, " << rig.state->events.Count << " loaded";
    }
    std::filesystem::remove_all(folder);
}

// 70 000 bytes reach into bank 1, beyond what one download holds: the first
// 64 KiB are saved and handed back, the reader keeps everything, and the
// host is told with 230.
TEST(G3FullReaderDownload, DataInTheSecondBankAreReportedAndKept) {
    const std::filesystem::path folder = scratchFolder("g3-bank1");
    Bytes memory(70'000);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "handed back");
        G3Installation rig({{"firmware", 1}, {"eventMemory", hex(memory)}});
        ASSERT_EQ(rig.open(), ZV_OK);
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
        rig.state->chip.Purpose = 1;
        const auto file = folder / "bank0.qvd";
        EXPECT_EQ(save ? chipDownloadAndSave(*rig.state, file) : chipDownload(*rig.state), ZV_STATUS_TOO_LARGE);
        EXPECT_TRUE(rig.logged(ZV_STATUS_TOO_LARGE, "KWU.G3_ReadEEPROM")) << rig.state->runtime.log().full();
        EXPECT_EQ(rig.state->downloadedBytes, 65536);
        if (save) {
            EXPECT_EQ(fileBytes(file).size(), 2 + 128 + 65536u);
        }
        EXPECT_EQ(rig.reader().usedBytes(), memory.size());
        EXPECT_EQ(rig.reader().deletions(), 0u);
        EXPECT_EQ(rig.reader().sessionsClosed(), 1u);
    }
    std::filesystem::remove_all(folder);
}

// A block that keeps failing its sum ends the download with 187 after a
// bounded number of passes; the reader keeps its data.
TEST_F(G3ReaderDownload, BlockThatNeverPassesItsSumEndsTheDownload) {
    rig.firmware().faults().add(FaultRule::of(FaultKind::WrongSum, 1).onReaderCommand(0x31).striking(0));
    rig.state->chip.Purpose = 1;
    const size_t mark = rig.mark();
    EXPECT_EQ(chipDownloadAndSave(*rig.state, folder / "reader.qvd"), ZV_STATUS_G3_SUM);
    EXPECT_TRUE(rig.logged(ZV_STATUS_G3_SUM, "KWU.G3_ReadEEPROM"));
    EXPECT_LT(rig.framesSince(mark).size(), 100u) << "the block is not asked for again and again";
    EXPECT_FALSE(std::filesystem::exists(folder / "reader.qvd"));
    EXPECT_EQ(rig.reader().usedBytes(), used);
    EXPECT_EQ(rig.reader().deletions(), 0u);
    EXPECT_EQ(rig.state->events.Count, 0);
}

// The answer to "delete all" comes too late to be read: the event count
// tells whether the reader was emptied.
TEST_F(G3ReaderDownload, LateAnswerToTheDeleteIsSettledByTheCount) {
    const struct {
        const char* name;
        bool carriedOut;
    } cases[] = {{"deleted", true}, {"not deleted", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        G3Installation installation{{{"firmware", 2}, {"events", {{"touches", 40}, {"seed", 2}}}}};
        ASSERT_EQ(installation.open(), ZV_OK);
        ASSERT_EQ(chipTouch(*installation.state), ZV_OK);
        const uint32_t held = installation.reader().usedBytes();
        installation.state->chip.Purpose = 1;
        auto& faults = installation.firmware().faults();
        faults.add(FaultRule::of(FaultKind::Late, 1000).onReaderCommand(0x40).striking(0));
        if (!c.carriedOut) faults.add(FaultRule::of(FaultKind::LostWrite).onReaderCommand(0x40).striking(0));
        const auto file = folder / "late.qvd";
        const uint8_t status = chipDownloadAndSave(*installation.state, file);
        EXPECT_EQ(fileBytes(file).size(), 2 + 128 + held) << "the data are saved either way";
        if (c.carriedOut) {
            EXPECT_EQ(status, ZV_OK) << installation.state->runtime.log().full();
            EXPECT_EQ(installation.reader().usedBytes(), 0u);
            EXPECT_EQ(installation.reader().sessionsClosed(), 1u);
        } else {
            EXPECT_NE(status, ZV_OK);
            EXPECT_TRUE(installation.logged(status, "KWU.G3_DeleteAllData")) << installation.state->runtime.log().full();
            EXPECT_EQ(installation.reader().usedBytes(), held);
        }
    }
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


// A G2 reader with its night on the USB adapter, found by a touch.
struct G2Night {
    explicit G2Night(const std::string& name = "g2-save") : folder(scratchFolder(name)) {
        HostCallbacks::reset();
        state.runtime.setApplicationPM(&HostCallbacks::pump);
        state.runtime.setDataShow(&HostCallbacks::show);
        state.downloader.model = ZV_MODEL_KWD;
        state.downloader.port = "COM1";
    }
    ~G2Night() {
        HostCallbacks::reset();
        std::filesystem::remove_all(folder);
    }
    void touchReader() {
        ASSERT_EQ(startCommunication(state), ZV_OK);
        ASSERT_EQ(chipTouch(state), ZV_OK);
        ASSERT_EQ(state.chip.Sensor, 1);
        recorded = simulator.g2Reader()->entries().size();
        ASSERT_GT(recorded, 10u);
        state.chip.Purpose = 1;
    }

    VirtualClock clock{0, 46368.375};
    kwsim::Simulator simulator{
        nlohmann::json{{"usbAdapter", {{"g2Reader", {{"serial", 100232}, {"night", {{"seed", 3}}}}}}}}, clock};
    LibraryState state{simulator.platform()};
    size_t recorded = 0;
    std::filesystem::path folder;
};

class G2ReaderSave : public ::testing::Test, public G2Night {
protected:
    void SetUp() override { touchReader(); }
};

// Neither the G3 handshake a touch tries first (a G2 reader answers
// generation 1, not 3) nor the questions whose one-byte answer is the news
// (what is attached, which generation) are failures: a good touch leaves
// the log empty.
TEST_F(G2ReaderSave, TouchLogsNoFailure) {
    state.runtime.log().clear();
    ASSERT_EQ(chipTouch(state), ZV_OK);
    EXPECT_EQ(state.runtime.log().full(), "");
}

// The reader hands its data over only once they are in the file: a stop
// or a file that cannot be written leaves them in the reader, and the next
// download finds them all.
TEST_F(G2ReaderSave, ReaderKeepsItsDataUntilTheFileIsWritten) {
    const struct {
        const char* name;
        bool stop;
        std::filesystem::path file;
        uint8_t status;
    } cases[] = {{"stopped", true, folder / "night.qvd", ZV_STATUS_STOPPED},
                 {"file not written", false, folder / "missing" / "night.qvd", ZV_STATUS_FILE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostCallbacks::onPump = [&] {
            if (c.stop && HostCallbacks::pumpCalls > 1) state.runtime.requestStop();
        };
        HostCallbacks::pumpCalls = 0;
        EXPECT_EQ(chipDownloadAndSave(state, c.file), c.status) << state.runtime.log().full();
        EXPECT_EQ(simulator.g2Reader()->entries().size(), recorded);
        HostCallbacks::onPump = nullptr;
        state.runtime.clearStop();
    }
    const auto file = folder / "night.qvd";
    ASSERT_EQ(chipDownloadAndSave(state, file), ZV_OK) << state.runtime.log().full();
    EXPECT_EQ(static_cast<size_t>(state.events.Count), 2 + recorded);
    EXPECT_EQ(fileBytes(file).size(), static_cast<size_t>(state.downloadedBytes));
    EXPECT_TRUE(simulator.g2Reader()->entries().empty()) << "handed over once the file was written";
}

// A G2 block carries no checksum: a bit hurt on its way from the adapter
// shows only as a difference between two dumps. The download hands back
// exactly the reader's touches (as a download without the fault gives them)
// or fails with the reader's data kept.
TEST_F(G2ReaderSave, ABitHurtInADumpNeverPassesForTheReadersData) {
    const auto touchesOf = [](const LibraryState& downloaded) {
        std::vector<std::tuple<uint8_t, double, Bytes>> touches;
        for (int32_t i = 2; i < downloaded.events.Count; ++i) {
            const rEvent& e = downloaded.events.Event[i];
            touches.emplace_back(e.EventType, e.DateTime, Bytes(e.ID.bytes, e.ID.bytes + 8));
        }
        return touches;
    };
    // Each installation holds a library state of several megabytes: on the heap.
    std::vector<std::tuple<uint8_t, double, Bytes>> expected;
    {
        const auto clean = std::make_unique<G2Night>("g2-clean");
        ASSERT_NO_FATAL_FAILURE(clean->touchReader());
        ASSERT_EQ(chipDownloadAndSave(clean->state, clean->folder / "clean.qvd"), ZV_OK);
        expected = touchesOf(clean->state);
    }
    for (const uint32_t block : {0u, 7u, 20u}) {
        SCOPED_TRACE("bit hurt in block " + std::to_string(block));
        const auto hurt = std::make_unique<G2Night>("g2-hurt");
        ASSERT_NO_FATAL_FAILURE(hurt->touchReader());
        hurt->simulator.usbAdapter()->firmware().faults().add(
            FaultRule::of(FaultKind::FlipBit, 4 * 8 + 3).atPair(block));
        const uint8_t status = chipDownloadAndSave(hurt->state, hurt->folder / "hurt.qvd");
        if (status == ZV_OK) {
            EXPECT_EQ(touchesOf(hurt->state), expected);
        } else {
            EXPECT_EQ(hurt->simulator.g2Reader()->entries().size(), hurt->recorded) << "kept on a failure";
        }
    }
}

}  // namespace
}  // namespace zorvik
