// Raw download files: written by the download, loaded and decoded again.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chips/event_decoding.h"
#include "chips/raw_download_file.h"
#include "foundation/busy_lock.h"
#include "foundation/precondition.h"
#include "library/chips/event_test_support.h"
#include "scenario/demo_rounds.h"
#include "scenario/patrol_encoder.h"
#include "zorvik.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    // The folder name joins the temp directory, the process id and the running test's name, so
    // tests and parallel test processes never share a folder; it reads the current test's info, so
    // it can only be built while a test runs, and it first removes anything an earlier run with
    // the same id and name left there.
    ScratchFolder()
        : path_(fs::temp_directory_path() /
                ("zorvik-raw-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }

    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Lists the folder's immediate contents in directory order; the tests that compare it with a
    // vector only do so when exactly one entry is expected.
    std::vector<fs::path> entries() const {
        return {fs::directory_iterator(path_), fs::directory_iterator()};
    }

private:
    fs::path path_;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector rather than an
// error.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes bytes directly, bypassing writeRawDownloadFile, so tests can make cut-short or oversized
// files that a save would never produce.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The reference night: the same bytes are saved, loaded, and decoded directly for comparison.
Bytes demoNight() { return kwsim::encodeStream(kwsim::demoRounds(kwsim::dateTime(2025, 11, 14), 3)); }

// Compares only the first Count events, byte for byte, so stale entries beyond the count do not
// matter.
bool sameEvents(const LibraryState& a, const LibraryState& b) {
    return a.events.Count == b.events.Count &&
           std::memcmp(a.events.Event, b.events.Event, sizeof(rEvent) * static_cast<size_t>(a.events.Count)) == 0;
}

// Each test gets its own scratch folder and a fresh decoder state to load into.
class RawFile : public ::testing::Test {
protected:
    ScratchFolder folder;
    test::DecoderRig rig;
};

TEST_F(RawFile, LoadingGivesTheEventsOfTheBytesSaved) {
    const Bytes night = demoNight();
    const fs::path path = folder / "night.qvd";
    writeRawDownloadFile(path, {}, night);
    EXPECT_EQ(readFile(path), night) << "the bytes exactly, nothing around them";

    // A second rig decodes the same bytes in memory, giving the events the file load must
    // reproduce.
    test::DecoderRig direct;
    decodeStream(*direct.state, night);
    ASSERT_EQ(chipLoadAndProcess(*rig.state, path), ZV_OK);
    // More than 100 events keeps the comparison below from passing on two empty lists.
    EXPECT_GT(rig.count(), 100);
    EXPECT_TRUE(sameEvents(*rig.state, *direct.state));
    EXPECT_TRUE(std::equal(night.begin(), night.end(), rig.state->downloadData));
    // A counter of 0 shows the load released the lock it took.
    EXPECT_EQ(rig.state->nuv.lock().counter(), 0);
}

TEST_F(RawFile, G3FileCarriesTheReaderBlockAheadOfItsData) {
    const double clock = kwsim::dateTime(2025, 11, 15, 6, 10, 0);
    // Format-07 data: 2025-11-14 22:08:27, identifier 12 34 56, end.
    const Bytes data = {0xF7, 0x25, 0x11, 0xF6, 0x14, 0xF5, 0x22, 0x27, 0x12, 0x34, 0x56, 0xFF};
    // The block records the clock, reader number 100307 and the data length, which the loader
    // checks against what follows.
    const Bytes block = test::g3ReaderBlock(clock, 100307, static_cast<uint16_t>(data.size()));
    const fs::path path = folder / "g3.qvd";
    writeRawDownloadFile(path, block, data);

    // A G3 file is the two marker bytes FB 03, the 128-byte reader block, then the data.
    Bytes expected = {0xFB, 0x03};
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(readFile(path), expected);

    // A short file leaves the buffer's head clear behind it.
    std::memset(rig.state->downloadData, 0x55, sizeof rig.state->downloadData);
    ASSERT_EQ(chipLoadAndProcess(*rig.state, path), ZV_OK);
    ASSERT_EQ(rig.count(), 3);
    // The reader's event carries the block's reader number and clock; the data's single touch
    // follows it as event 3.
    EXPECT_EQ(rig.event(2).NUV_ID, 100307);
    EXPECT_DOUBLE_EQ(rig.event(2).DateTime, clock);
    EXPECT_DOUBLE_EQ(rig.event(3).DateTime, kwsim::dateTime(2025, 11, 14, 22, 8, 27));
    EXPECT_EQ(test::idOf(rig.event(3)), test::storedId(Bytes{0x12, 0x34, 0x56}));
    const uint8_t* buffer = rig.state->downloadData;
    // Every byte from the end of the file's contents through index 1024 must be zero, while the
    // 0x55 left at index 1025 shows that the clearing stops there.
    EXPECT_TRUE(std::all_of(buffer + expected.size(), buffer + 1025, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(buffer[1025], 0x55);
}

// A G3 file whose block counts more bytes than follow it was cut short.
TEST_F(RawFile, TruncatedG3FileIsRefused) {
    const Bytes data = {0xF7, 0x25, 0x11, 0xF6, 0x14, 0xF5, 0x22, 0x27, 0x12, 0x34, 0x56, 0xFF};
    const Bytes block = test::g3ReaderBlock(kwsim::dateTime(2025, 11, 15, 6, 10, 0), 100307,
                                            static_cast<uint16_t>(data.size()));
    const fs::path whole = folder / "whole.qvd";
    writeRawDownloadFile(whole, block, data);
    const Bytes saved = readFile(whole);
    // From the end, this removes 1 byte, 5 bytes, all 12 data bytes, 72 bytes (reaching into the
    // block), and all but the first marker byte.
    for (const size_t cut : {size_t{1}, size_t{5}, data.size(), data.size() + 60, saved.size() - 1}) {
        SCOPED_TRACE(cut);
        const fs::path path = folder / "cut.qvd";
        writeFile(path, Bytes(saved.begin(), saved.end() - static_cast<std::ptrdiff_t>(cut)));
        // A sentinel count of 7 shows that a refused load leaves the event list as it was.
        rig.state->events.Count = 7;
        rig.state->runtime.log().clear();
        EXPECT_EQ(chipLoadAndProcess(*rig.state, path), ZV_STATUS_FILE);
        // rfind with position 0 checks that the latest log line starts with the prefix.
        EXPECT_EQ(rig.state->runtime.log().latest().rfind("Chip_LoadAndProcess: 231", 0), 0u);
        EXPECT_EQ(rig.count(), 7);
    }
    // The whole file still loads after the refusals, so failed attempts leave nothing behind that
    // stands in the way.
    EXPECT_EQ(chipLoadAndProcess(*rig.state, whole), ZV_OK);
    EXPECT_EQ(rig.count(), 3);
}

TEST_F(RawFile, SavingReplacesTheFileWhole) {
    const fs::path path = folder / "night.qvd";
    writeRawDownloadFile(path, {}, Bytes(5000, 0xAA));
    writeRawDownloadFile(path, {}, Bytes{0xBB, 0xBB});
    // The result is exactly 2 bytes, with no tail left over from the earlier 5000-byte file.
    EXPECT_EQ(readFile(path), (Bytes{0xBB, 0xBB}));
    EXPECT_EQ(folder.entries(), std::vector<fs::path>{path}) << "no temporary file stays behind";
}

// Restores the file size limit and SIGXFSZ, which a test lowers to make
// writes fail half way.
struct FileSizeLimit {
    // Ignoring SIGXFSZ makes a write past the lowered soft limit fail with an error instead of
    // ending the test process; only the current limit is lowered, and the destructor puts back
    // both the limit and the handler.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

TEST_F(RawFile, FailedSaveLeavesTheOldFile) {
    const fs::path path = folder / "night.qvd";
    const Bytes old = {0x01, 0x02, 0x03};
    writeRawDownloadFile(path, {}, old);
    {
        // The disk fills up after 4096 bytes.
        const FileSizeLimit limit(4096);
        // The save must report the failure as a filesystem_error.
        EXPECT_THROW(writeRawDownloadFile(path, {}, Bytes(10000, 0xBB)), fs::filesystem_error);
    }
    EXPECT_EQ(readFile(path), old);
    // The old contents survive, and the one entry shows that the partial write was not left beside
    // them.
    EXPECT_EQ(folder.entries(), std::vector<fs::path>{path});

    // A missing folder, a folder in the file's place, a reader block that is
    // not 128 bytes.
    EXPECT_THROW(writeRawDownloadFile(folder / "missing" / "night.qvd", {}, old), fs::filesystem_error);
    fs::create_directory(folder / "taken");
    // Saving onto a path that is a directory throws and puts nothing inside that directory.
    EXPECT_THROW(writeRawDownloadFile(folder / "taken", {}, old), fs::filesystem_error);
    EXPECT_TRUE(fs::is_empty(folder / "taken"));
    // A 5-byte reader block breaks the 128-byte rule and is refused before the existing file is
    // touched.
    EXPECT_THROW(writeRawDownloadFile(path, Bytes(5, 0), old), PreconditionError);
    EXPECT_EQ(readFile(path), old);
    // The two entries are night.qvd and the taken directory.
    EXPECT_EQ(folder.entries().size(), 2u);
}

TEST_F(RawFile, UnreadableOrOversizedFilesChangeNothing) {
    // 65536 bytes is the largest size accepted; one byte more must be refused.
    writeFile(folder / "largest.qvd", Bytes(65536, 0xBB));
    writeFile(folder / "too-large.qvd", Bytes(65537, 0xBB));
    fs::create_directory(folder / "folder.qvd");
    ASSERT_EQ(chipLoadAndProcess(*rig.state, folder / "largest.qvd"), ZV_OK);
    ASSERT_EQ(rig.count(), 1 + 9800);

    // Sentinels in the buffer and in Event[1] (read back as rig.event(2)) reveal any partial load
    // by a refused file.
    std::memset(rig.state->downloadData, 0x55, sizeof rig.state->downloadData);
    rig.state->events.Event[1].EventType = 0x42;
    for (const char* name : {"too-large.qvd", "missing.qvd", "folder.qvd"}) {
        SCOPED_TRACE(name);
        rig.state->runtime.log().clear();
        EXPECT_EQ(chipLoadAndProcess(*rig.state, folder / name), ZV_STATUS_FILE);
        EXPECT_EQ(rig.state->runtime.log().latest().rfind("Chip_LoadAndProcess: 231", 0), 0u)
            << rig.state->runtime.log().latest();
        EXPECT_EQ(rig.count(), 1 + 9800);
        EXPECT_EQ(rig.event(2).EventType, 0x42);
        EXPECT_EQ(rig.state->downloadData[0], 0x55);
        // A counter of 0 shows that every refusal path also released the lock.
        EXPECT_EQ(rig.state->nuv.lock().counter(), 0);
    }
}

TEST_F(RawFile, WaitsForNoOtherOperation) {
    const fs::path path = folder / "night.qvd";
    writeRawDownloadFile(path, {}, demoNight());
    rig.state->events.Count = 7;
    {
        // The dispatcher's lock guards the same adapter.
        RunScope dispatcher(rig.state->comm.lock());
        EXPECT_EQ(chipLoadAndProcess(*rig.state, path), ZV_STATUS_BUSY);
    }
    EXPECT_EQ(rig.count(), 7);
    // Byte 0 still holds the rig's initial zero, showing nothing was copied in.
    EXPECT_EQ(rig.state->downloadData[0], 0);
}

// Through the C interface, on the process's own state.
TEST(RawFileExport, LoadsByLengthPrefixedName) {
    ScratchFolder folder;
    const fs::path path = folder / "night.qvd";
    writeRawDownloadFile(path, {}, Bytes{0xBB, 0xBB, 0xBB});
    // Builds a string with a one-byte length prefix followed by its characters; the length is cast
    // to uint8_t, so paths must stay under 256 characters.
    const auto shortString = [](const std::string& text) {
        Bytes s = {static_cast<uint8_t>(text.size())};
        s.insert(s.end(), text.begin(), text.end());
        return s;
    };
    // These calls go through the exported C entry point, which works on the process-wide state
    // rather than a rig, so that state's settings are set here first.
    LibraryState& state = libraryState();
    state.nuvSettings.IgnoreDoubleTouch = nullptr;

    EXPECT_EQ(Chip_LoadAndProcess(shortString(path.string()).data()), ZV_OK);
    EXPECT_EQ(state.events.Count, 4);
    EXPECT_EQ(Chip_LoadAndProcess(shortString((folder / "missing.qvd").string()).data()), ZV_STATUS_FILE);
    // A failed load keeps the 4 events from the previous successful one.
    EXPECT_EQ(state.events.Count, 4);
}

}  // namespace
}  // namespace zorvik
