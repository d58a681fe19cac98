// Whole-chip transfers between the chip and the upload and download
// buffers: the pages written and read, the sizes refused, the progress the
// host sees, and the busy lock they hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "chips/chip_operations.h"
#include "foundation/busy_lock.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "library/support/host_callbacks.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::DoubleNear;
using ::testing::Pointwise;
using nlohmann::json;
using test::AdapterTraffic;
using test::ChipInstallation;
using test::HostCallbacks;

// The download buffer is filled with this value before each transfer, so bytes that still hold it
// were not written by the transfer.
constexpr uint8_t kUntouched = 0x5A;

// Bytes that never look blank.
Bytes pattern(size_t size) {
    Bytes bytes(size);
    // Each byte is i*13+7 modulo 256; for example i=0 gives 7, i=1 gives 20, i=19 gives 254, and
    // i=20 wraps to 11.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 7);
    return bytes;
}

// Copies the span into a vector so it can be compared with == and printed by gtest.
Bytes bytesOf(std::span<const uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

// The progress a transfer of pages 0..last reports: each page as it starts,
// then the end.
std::vector<double> pageProgress(int last) {
    std::vector<double> values;
    // Each page reports page*100/last as it starts; for example last=1 gives 0, 100, then the
    // final 100. max(last,1) keeps a single page (last=0) from dividing by zero, giving 0 then
    // 100.
    for (int page = 0; page <= last; ++page) values.push_back(page * 100.0 / std::max(last, 1));
    values.push_back(100.0);
    return values;
}

// An installation whose chip (with the given memory) has been touched.
void touchChip(ChipInstallation& rig, const Bytes& memory = {}) {
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    if (!memory.empty()) rig.chip().load(0, memory);
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
    // The buffer and progress are reset after the touch, so later checks see only the transfer
    // under test.
    std::memset(rig.state->downloadData, kUntouched, sizeof rig.state->downloadData);
    HostCallbacks::progress.clear();
}

// The parameter is the adapter model, so each transfer test runs against all three models
// instantiated below.
class RawTransfer : public ::testing::TestWithParam<uint8_t> {};

TEST_P(RawTransfer, UploadWritesWholePagesWithZerosAfterTheData) {
    ChipInstallation rig(GetParam(), {{"type", "DS1996"}});
    // The first 96 bytes (three 32-byte pages) start as 0xAA, showing which pages the upload
    // rewrites.
    touchChip(rig, Bytes(96, 0xAA));
    LibraryState& state = *rig.state;
    // Filling the rest of the upload buffer with 0x55 shows that the zeros after the data come
    // from the library, not from the buffer.
    std::memset(state.uploadData, 0x55, sizeof state.uploadData);
    const Bytes data = pattern(40);
    std::copy(data.begin(), data.end(), state.uploadData);

    ASSERT_EQ(chipRawUpload(state, 40), ZV_OK) << rig.log();
    const std::span<const uint8_t> memory = rig.chip().memory();
    EXPECT_EQ(bytesOf(memory.first(40)), data);
    EXPECT_EQ(bytesOf(memory.subspan(40, 24)), Bytes(24, 0x00)) << "page 1 after the data";
    EXPECT_EQ(bytesOf(memory.subspan(64, 32)), Bytes(32, 0xAA)) << "page 2 is not written";
    // 40 bytes span pages 0 and 1, so the progress is pageProgress(1): 0, 100, 100.
    EXPECT_THAT(HostCallbacks::progress, Pointwise(DoubleNear(1e-9), pageProgress(1)));
    EXPECT_EQ(state.comm.lock().counter(), 0);
}

TEST_P(RawTransfer, DownloadOfTheCapacityCopiesTheWholeChip) {
    ChipInstallation rig(GetParam(), {{"type", "DS1995"}});
    const Bytes content = pattern(2048);
    touchChip(rig, content);
    int32_t count = 0;

    // A target of -1 asks for the chip's full capacity: 2048 bytes, which is 64 pages, so the last
    // page is 63.
    ASSERT_EQ(chipRawDownload(*rig.state, -1, count), ZV_OK) << rig.log();
    EXPECT_EQ(count, 2048);
    EXPECT_EQ(bytesOf(std::span<const uint8_t>(rig.state->downloadData, 2048)), content);
    EXPECT_EQ(rig.state->downloadData[2048], kUntouched);
    EXPECT_THAT(HostCallbacks::progress, Pointwise(DoubleNear(1e-9), pageProgress(63)));
}

TEST_P(RawTransfer, DownloadOfTheActualSizeReadsOnlyThePagesInUse) {
    const uint8_t model = GetParam();
    ChipInstallation rig(model, {{"type", "DS1996"}});
    // Page 0 is a transfer page whose stored size is 64, followed by 96 pattern bytes, so
    // ActualSize after the touch covers pages 0 and 1 only.
    Bytes content = test::transferPage(32, 64);
    const Bytes data = pattern(96);
    content.insert(content.end(), data.begin(), data.end());
    touchChip(rig, content);
    ASSERT_EQ(rig.state->chip.ActualSize, 64);
    AdapterTraffic traffic(rig.simulator, model);
    // forget drops the traffic recorded during setup, so only the download's reads are counted.
    traffic.forget();
    int32_t count = 0;

    // A target of -2 reads ActualSize bytes instead of the capacity.
    ASSERT_EQ(chipRawDownload(*rig.state, -2, count), ZV_OK) << rig.log();
    EXPECT_EQ(count, 64);
    EXPECT_EQ(bytesOf(std::span<const uint8_t>(rig.state->downloadData, 64)), Bytes(content.begin(), content.begin() + 64));
    EXPECT_EQ(rig.state->downloadData[64], kUntouched);
    EXPECT_EQ(traffic.memoryReads(), 6u) << "pages 0 and 1, three reads each";
}

INSTANTIATE_TEST_SUITE_P(RawTransfer, RawTransfer, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWC, ZV_MODEL_KWD),
                         test::modelName);

class RawTransferRefusals : public ::testing::Test {
protected:
    void SetUp() override { touchChip(rig); }
    ChipInstallation rig{ZV_MODEL_KWA, {{"type", "DS1996"}}};
};

// Family is set directly on the state, so each case is checked against the touched chip's record
// rather than the installed chip.
TEST_F(RawTransferRefusals, UploadsTheChipCannotTakeWriteNothing) {
    struct Case {
        const char* what;
        uint8_t family;
        int32_t count;
        uint8_t status;
    };
    // 8193 is one byte beyond the 8192 capacity; a count of 0 succeeds but writes nothing.
    const Case cases[] = {
        {"identifier chip", 0x01, 40, ZV_STATUS_WRONG_CHIP},
        {"one byte beyond the capacity", 0x0C, 8193, ZV_STATUS_TOO_LARGE},
        {"negative size", 0x0C, -1, ZV_STATUS_PRECONDITION},
        {"nothing to write", 0x0C, 0, ZV_OK},
    };
    std::memset(rig.state->uploadData, 0x33, sizeof rig.state->uploadData);
    const Bytes before = bytesOf(rig.chip().memory());
    AdapterTraffic traffic(rig.simulator, ZV_MODEL_KWA);
    traffic.forget();
    // For every case, the lock must be back at 0 and, after the loop, the adapter must have stayed
    // quiet with memory unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.state->chip.Family = c.family;
        EXPECT_EQ(chipRawUpload(*rig.state, c.count), c.status);
        if (c.status != ZV_OK) {
            EXPECT_TRUE(rig.logged(c.status, "Chip_RawUpload")) << rig.log();
        }
        EXPECT_EQ(rig.state->comm.lock().counter(), 0);
    }
    EXPECT_TRUE(traffic.quiet());
    EXPECT_EQ(bytesOf(rig.chip().memory()), before);
}

TEST_F(RawTransferRefusals, DownloadSizesOutsideTheChipReadNothing) {
    struct Case {
        const char* what;
        int32_t whereTo;
        int32_t actualSize;
        uint8_t status;
    };
    // -2 takes its size from ActualSize, so the last two cases are refused by the stored size
    // rather than the argument.
    const Case cases[] = {
        {"size 0", 0, 64, ZV_OK},
        {"actual size 0", -2, 0, ZV_OK},
        {"negative size", -3, 64, ZV_STATUS_PRECONDITION},
        {"beyond the capacity", 9000, 64, ZV_STATUS_PRECONDITION},
        {"actual size beyond the capacity", -2, 8193, ZV_STATUS_PRECONDITION},
        {"actual size below zero (end address inside the info page)", -2, -16, ZV_STATUS_PRECONDITION},
    };
    AdapterTraffic traffic(rig.simulator, ZV_MODEL_KWA);
    traffic.forget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.state->chip.ActualSize = c.actualSize;
        // count starts at 77 and must be reset to 0 even when the download is refused.
        int32_t count = 77;
        EXPECT_EQ(chipRawDownload(*rig.state, c.whereTo, count), c.status);
        EXPECT_EQ(count, 0);
        if (c.status != ZV_OK) {
            EXPECT_TRUE(rig.logged(c.status, "Chip_RawDownload")) << rig.log();
        }
    }
    // Refused while another operation runs: the caller's count is not the
    // library's to touch.
    {
        RunScope other(rig.state->comm.lock());
        int32_t count = 77;
        EXPECT_EQ(chipRawDownload(*rig.state, -1, count), ZV_STATUS_BUSY);
        // A busy refusal returns before the count is reset, so the caller's 77 stays.
        EXPECT_EQ(count, 77);
    }
    EXPECT_TRUE(traffic.quiet());
    // The whole buffer still holds kUntouched, so no case wrote to it.
    EXPECT_TRUE(std::all_of(std::begin(rig.state->downloadData), std::end(rig.state->downloadData),
                            [](uint8_t b) { return b == kUntouched; }));
}

// A page that fails its verification is stored as last read and the pages
// after it are still read; only the last page's result is returned.
TEST(RawTransferFailingPage, DownloadGoesOnAndReportsTheLastPage) {
    struct Case {
        int32_t whereTo;
        uint8_t status;
    };
    // The fault makes page 1 fail verification. Reading the whole chip ends on page 63 and returns
    // OK, while stopping at 64 bytes ends on page 1 and returns PAGES_DIFFER.
    for (const Case c : {Case{-1, ZV_OK}, Case{64, ZV_STATUS_PAGES_DIFFER}}) {
        SCOPED_TRACE(c.whereTo);
        ChipInstallation rig(ZV_MODEL_KWA, {{"type", "DS1995"}, {"faults", {{"unstablePage", 1}}}});
        const Bytes content = pattern(2048);
        touchChip(rig, content);
        int32_t count = 0;

        EXPECT_EQ(chipRawDownload(*rig.state, c.whereTo, count), c.status) << rig.log();
        // The count stays the full requested length even though a page failed.
        ASSERT_EQ(count, c.whereTo == -1 ? 2048 : 64);
        const Bytes read = bytesOf(std::span<const uint8_t>(rig.state->downloadData, static_cast<size_t>(count)));
        for (int32_t i = 0; i < count; ++i) {
            // Byte 32 is the first byte of page 1, the one expected to differ.
            if (i != 32) {
                EXPECT_EQ(read[i], content[i]) << i;
            }
        }
        EXPECT_NE(read[32], content[32]) << "page 1 as last read";
        EXPECT_TRUE(rig.logged(ZV_STATUS_PAGES_DIFFER, "Chip_TestEqual3Pages")) << rig.log();
    }
}

TEST(RawTransferBusy, TouchFromTheHostsPumpDuringADownloadIsRefused) {
    ChipInstallation rig(ZV_MODEL_KWA, {{"type", "DS1995"}});
    touchChip(rig, pattern(2048));
    LibraryState& state = *rig.state;
    state.runtime.setApplicationPM(&HostCallbacks::pump);
    // Delaying the next page read gives the host's pump a chance to run in the middle of the
    // download.
    AdapterTraffic(rig.simulator, ZV_MODEL_KWA).delayNextPageRead();
    std::vector<uint8_t> touches;
    HostCallbacks::onPump = [&] {
        // Only the first pump call tries a touch, so exactly one refusal is recorded.
        if (touches.empty()) touches.push_back(chipTouch(state));
    };
    int32_t count = 0;

    EXPECT_EQ(chipRawDownload(state, -1, count), ZV_OK) << rig.log();
    EXPECT_EQ(touches, std::vector<uint8_t>{ZV_STATUS_BUSY});
    EXPECT_TRUE(rig.logged(ZV_STATUS_BUSY, "CanIRun"));
    // The refused touch does not disturb the download, which still completes all 2048 bytes.
    EXPECT_EQ(count, 2048);
    EXPECT_EQ(state.comm.lock().counter(), 0);
}

// An operation that holds the lock runs a transfer inside it only when it
// lets the inner call in (the data-chip test does so for every phase).
TEST(RawTransferBusy, InnerTransferRunsOnlyWhenReentryIsAllowed) {
    ChipInstallation rig(ZV_MODEL_KWA, {{"type", "DS1996"}});
    touchChip(rig);
    LibraryState& state = *rig.state;
    std::fill_n(state.uploadData, 32, uint8_t{0x42});
    {
        // held() confirms the outer scope actually took the lock before the inner calls are tried.
        RunScope outer(state.comm.lock());
        ASSERT_TRUE(outer.held());
        EXPECT_EQ(chipRawUpload(state, 32), ZV_STATUS_BUSY);
        EXPECT_EQ(rig.chip().memory()[0], 0x00);
        // allowReentry lets the next inner operation in while the outer scope still holds the
        // lock.
        state.comm.lock().allowReentry();
        EXPECT_EQ(chipRawUpload(state, 32), ZV_OK) << rig.log();
        EXPECT_EQ(rig.chip().memory()[0], 0x42);
        EXPECT_EQ(state.comm.lock().counter(), 1) << "the outer operation still holds it";
    }
    // Leaving the outer scope releases the last hold.
    EXPECT_EQ(state.comm.lock().counter(), 0);
}

}  // namespace
}  // namespace zorvik
