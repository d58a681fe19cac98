// The destructive data-chip test and the upgrade chip on the simulated
// adapters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "chips/chip_operations.h"
#include "foundation/library_state.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "library/support/host_callbacks.h"
#include "library/support/idle_platform.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;
using test::ChipInstallation;
using test::HostCallbacks;

// This is true for an empty span too, since std::all_of of an empty range holds.
bool allEqual(std::span<const uint8_t> bytes, uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == value; });
}

// The installation opened and its chip touched.
void openAndTouch(ChipInstallation& rig) {
    // ASSERT_ inside a void helper returns only from the helper, not from the calling test.
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
}

// The parameter is the adapter model code. Each test builds its own installation for that model.
class DataChipTestOnAdapter : public ::testing::TestWithParam<uint8_t> {};

TEST_P(DataChipTestOnAdapter, SoundChipPassesInEightRisingPhases) {
    ChipInstallation rig(GetParam(), {{"type", "DS1995"}});
    openAndTouch(rig);
    LibraryState& state = *rig.state;
    // Cleared so the list holds only what chipTestDataChip reports.
    HostCallbacks::progress.clear();

    ASSERT_EQ(chipTestDataChip(state), ZV_OK) << rig.log();

    // Each phase reports its 64 pages and its end, an eighth of the whole.
    std::vector<double> expected;
    for (int phase = 0; phase < 8; ++phase) {
        // Each phase spans 12.5 percentage points. For phase 2: page 0 gives 25.0, page 63 gives
        // 37.5, then the phase end 37.5 again. Eight phases of 65 values make 520 reports.
        for (int page = 0; page < 64; ++page) expected.push_back(phase * 12.5 + page / 63.0 * 12.5);
        expected.push_back((phase + 1) * 12.5);
    }
    ASSERT_EQ(HostCallbacks::progress.size(), expected.size());
    // The tolerance absorbs floating-point rounding of page / 63.0. The index shows which report
    // differed.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(HostCallbacks::progress[i], expected[i], 1e-9) << i;

    // The chip keeps the last pattern: random bytes, never 0xFF.
    const std::span<const uint8_t> memory = rig.chip().memory();
    // The upload buffer must hold the last pattern. std::equal reads memory.size() bytes from it.
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), state.uploadData));
    EXPECT_EQ(std::count(memory.begin(), memory.end(), uint8_t{0xFF}), 0);
    // More than 200 of the 256 byte values must occur; a constant or short repeating pattern fails
    // this.
    EXPECT_GT(std::set<uint8_t>(memory.begin(), memory.end()).size(), 200u) << "random";
    // Both checks show the test left no lock held and restored the progress divisor.
    EXPECT_EQ(state.comm.lock().counter(), 0);
    EXPECT_EQ(state.runtime.progressDivisor(), 1);
}

TEST_P(DataChipTestOnAdapter, StuckBitFailsWithTheFirstPatternThatMovesIt) {
    const json chip = {{"type", "DS1995"},
                       {"faults", {{"stuckBits", json::array({{{"address", 1000}, {"bit", 3}, {"value", 1}}})}}}};
    ChipInstallation rig(GetParam(), chip);
    openAndTouch(rig);
    HostCallbacks::progress.clear();

    EXPECT_EQ(chipTestDataChip(*rig.state), ZV_STATUS_VERIFY_FAILED);
    // It is logged under Chip_RawUpload: the per-page verify of the upload caught it.
    EXPECT_TRUE(rig.logged(ZV_STATUS_VERIFY_FAILED, "Chip_RawUpload")) << rig.log();
    // The last report is below 12.5, inside the first phase.
    EXPECT_LT(HostCallbacks::progress.back(), 12.5) << "ended while writing the first pattern";
    EXPECT_EQ(rig.state->comm.lock().counter(), 0);
}

// A cell that loses its charge after its page was written and verified:
// only reading the whole chip back catches it.
struct FadingCell {
    // Static because show is a plain function pointer with no context. Each test must set chip and
    // reset faded before installing it.
    static inline kwsim::MemoryChip* chip = nullptr;
    static inline bool faded = false;
    static void ZORVIK_CALL show(double progress) {
        // Past 12.5 the first pattern is written and verified. Overwriting address 1000 then
        // spoils only the final whole-chip comparison, and only once.
        if (!faded && progress > 12.5) {
            chip->load(1000, {0x01});
            faded = true;
        }
    }
};

TEST_P(DataChipTestOnAdapter, CellThatFadesAfterWritingFailsTheComparison) {
    ChipInstallation rig(GetParam(), {{"type", "DS1995"}});
    openAndTouch(rig);
    FadingCell::chip = &rig.chip();
    FadingCell::faded = false;
    rig.state->runtime.setDataShow(&FadingCell::show);

    EXPECT_EQ(chipTestDataChip(*rig.state), ZV_STATUS_VERIFY_FAILED);
    EXPECT_TRUE(FadingCell::faded);
    // Chip_TestDataChip rather than Chip_RawUpload shows that the read-back comparison, not the
    // page verify, failed.
    EXPECT_TRUE(rig.logged(ZV_STATUS_VERIFY_FAILED, "Chip_TestDataChip")) << rig.log();
}

TEST_P(DataChipTestOnAdapter, IdentifierChipIsNoDataChip) {
    ChipInstallation rig(GetParam(), {{"type", "DS1990A"}});
    openAndTouch(rig);
    // The identifier chip is refused before any pattern is written, and the lock is released.
    EXPECT_EQ(chipTestDataChip(*rig.state), ZV_STATUS_WRONG_CHIP);
    EXPECT_EQ(rig.state->comm.lock().counter(), 0);
}

INSTANTIATE_TEST_SUITE_P(DataChipTest, DataChipTestOnAdapter, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWC),
                         test::modelName);

// A firmware file of the given size in the test's temporary folder, named
// for this process: the suite's tests run in parallel processes that share
// the folder.
class FirmwareFile {
public:
    // The name is prefixed with the process id. Byte i is (i * 7 + 3) mod 256, so byte 40 is 283 -
    // 256 = 27.
    FirmwareFile(const std::string& name, size_t size)
        : path_(std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + "-" + name)), bytes_(size) {
        for (size_t i = 0; i < size; ++i) bytes_[i] = static_cast<uint8_t>(i * 7 + 3);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before use. Size 0 leaves an empty file.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()),
                                                      static_cast<std::streamsize>(size));
    }
    ~FirmwareFile() { std::filesystem::remove(path_); }
    // Copying is deleted so only one object ever removes the file.
    FirmwareFile(const FirmwareFile&) = delete;
    FirmwareFile& operator=(const FirmwareFile&) = delete;

    std::string path() const { return path_.string(); }
    const Bytes& bytes() const { return bytes_; }

private:
    std::filesystem::path path_;
    Bytes bytes_;
};

class UpgradeChipOnAdapter : public ::testing::TestWithParam<uint8_t> {};

TEST_P(UpgradeChipOnAdapter, FileGoesToTheChipFromAddressZeroOrNotAtAll) {
    struct Case {
        size_t size;
        uint8_t status;
    };
    // 8000 bytes are pages 0..249 of a DS1996; 9000 do not fit its 8192.
    for (const Case c : {Case{8000, ZV_OK}, Case{9000, ZV_STATUS_TOO_LARGE}}) {
        ChipInstallation rig(GetParam(), {{"type", "DS1996"}});
        // The 0xA5 fill makes every byte the upgrade did not write detectable.
        rig.chip().load(0, Bytes(8192, 0xA5));
        openAndTouch(rig);
        LibraryState& state = *rig.state;
        // The 0x3C fill shows whether a rejected file reached the upload buffer.
        std::fill(std::begin(state.uploadData), std::end(state.uploadData), uint8_t{0x3C});
        const FirmwareFile file("upgrade.bin", c.size);

        EXPECT_EQ(chipUpgradeChip(state, file.path()), c.status) << c.size << rig.log();
        const std::span<const uint8_t> memory = rig.chip().memory();
        if (c.status == ZV_OK) {
            EXPECT_TRUE(std::equal(file.bytes().begin(), file.bytes().end(), memory.begin()));
            // Bytes 8000 to 8191, from page 250 on, keep their fill.
            EXPECT_TRUE(allEqual(memory.subspan(c.size), 0xA5)) << "pages 250 and on untouched";
        } else {
            EXPECT_TRUE(rig.logged(c.status, "Chip_UpgradeChip")) << rig.log();
            EXPECT_TRUE(allEqual(memory, 0xA5)) << "nothing written to the chip";
            EXPECT_TRUE(allEqual(state.uploadData, 0x3C)) << "nor to the upload buffer";
        }
        EXPECT_EQ(state.comm.lock().counter(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(UpgradeChip, UpgradeChipOnAdapter, ::testing::Values(ZV_MODEL_KWD, ZV_MODEL_KWC),
                         test::modelName);

TEST(UpgradeChipFile, UnreadableOrEmptyFilesGive231) {
    test::IdlePlatform idle;
    auto state = std::make_unique<LibraryState>(idle.platform);
    // The chip record is filled by decoding an identifier directly, with no open or touch.
    chipDecodeId(state->chip, ID8{{0x0C, 0, 0, 0, 0x12, 0xA4, 0xF1, 0x3B}});
    const FirmwareFile empty("empty.bin", 0);
    // The cases are an empty name, a missing path, a directory and a zero-length file. Each must
    // give ZV_STATUS_FILE with the same log entry.
    for (const std::string& name : {std::string(), std::string("/nonexistent/upgrade.bin"), ::testing::TempDir(),
                                    empty.path()}) {
        // Cleared so the find below sees only this call's entry.
        state->runtime.log().clear();
        EXPECT_EQ(chipUpgradeChip(*state, name), ZV_STATUS_FILE) << name;
        EXPECT_NE(state->runtime.log().full().find("Chip_UpgradeChip: 231"), std::string::npos) << name;
        EXPECT_EQ(state->comm.lock().counter(), 0);
    }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// The last page of a DS1977 holds its write-only passwords and their
// control byte: a raw transfer that wrote it would lock the chip for good.
TEST(DataChipTestDs1977, StopsBelowThePasswordPage) {
    test::ChipInstallation rig(ZV_MODEL_KWD, {{"type", "DS1977"}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
    // The page is copied first, because chipPage gives a view of live chip memory.
    const std::vector<uint8_t> passwordPage(rig.chipPage(511, 64).begin(), rig.chipPage(511, 64).end());

    EXPECT_EQ(chipTestDataChip(*rig.state), ZV_OK) << rig.log();
    EXPECT_TRUE(std::equal(passwordPage.begin(), passwordPage.end(), rig.chipPage(511, 64).begin()));
    // Page 511 starts at 511 * 64 = 32704 = 0x7FC0, so one byte more would reach the password
    // page.
    EXPECT_EQ(chipRawUpload(*rig.state, 0x7FC0 + 1), ZV_STATUS_TOO_LARGE);
    int32_t count = 0;
    // The downloaded count stops at 0x7FC0, just below the password page.
    EXPECT_EQ(chipRawDownload(*rig.state, -1, count), ZV_OK);
    EXPECT_EQ(count, 0x7FC0);
}

}  // namespace
}  // namespace zorvik
