// Whole-chip jobs that go through the upload buffer while holding the
// dispatcher's lock: the destructive data-chip test and the upgrade chip,
// which carries a reader firmware file from address 0. Both call the raw
// transfers, which take the same lock, so each inner call is let in with a
// re-entry.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <system_error>

#include "chips/chip_operations.h"
#include "foundation/busy_lock.h"
#include "foundation/library_state.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

// Four patterns, each written and read back: two progress phases apiece.
constexpr uint8_t kPatternCount = 4;
constexpr uint8_t kPhaseCount = 2 * kPatternCount;
// The random pattern never writes 0xFF, the byte a blank page is made of.
constexpr int kLargestRandomByte = 254;

bool isDataFamily(uint8_t family) {
    ID8 id{};
    id.bytes[0] = family;
    return chipIsDataChip(id);
}

void fillPattern(std::span<uint8_t> bytes, uint8_t pattern, std::minstd_rand& random) {
    switch (pattern) {
        case 0: std::fill(bytes.begin(), bytes.end(), uint8_t{0x00}); break;
        case 1: std::fill(bytes.begin(), bytes.end(), uint8_t{0xFE}); break;
        case 2:
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
            break;
        default: {
            std::uniform_int_distribution<int> byte(0, kLargestRandomByte);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
        }
    }
}

// Where a transfer's own progress lies in the job's: phase `index` of
// `count` equal phases.
struct Phase {
    uint8_t index;
    uint8_t count;
};

// Runs one raw transfer as a phase of the job. The inner call's release
// resets the progress scaling, so every phase sets it again.
template <class Transfer>
uint8_t runPhase(LibraryState& state, Phase phase, const char* label, Transfer&& transfer) {
    state.runtime.setProgressScale(phase.index, phase.count);
    state.comm.lock().allowReentry();
    const uint8_t status = transfer();
    if (status != kOk) return state.runtime.log().log(status, label);
    return kOk;
}

uint8_t uploadWhileHeld(LibraryState& state, Phase phase, int32_t count) {
    return runPhase(state, phase, "Chip_RawUpload", [&] { return chipRawUpload(state, count); });
}

}  // namespace

uint8_t chipTestDataChip(LibraryState& state) {
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    MTlog& log = state.runtime.log();
    if (!isDataFamily(state.chip.Family)) return log.log(ZV_STATUS_WRONG_CHIP, "Chip_TestDataChip");

    const uint32_t capacity = chipMemoryBytes(state.chip);
    const std::span<uint8_t> written(state.uploadData, capacity);
    const std::span<const uint8_t> read(state.downloadData, capacity);
    std::minstd_rand random(state.runtime.clock().ticks());
    for (uint8_t pattern = 0; pattern < kPatternCount; ++pattern) {
        fillPattern(written, pattern, random);
        const auto writePhase = static_cast<uint8_t>(2 * pattern);
        uint8_t status = uploadWhileHeld(state, {writePhase, kPhaseCount}, capacity);
        if (status != kOk) return status;
        int32_t count = 0;
        status = runPhase(state, {static_cast<uint8_t>(writePhase + 1), kPhaseCount}, "Chip_RawDownload",
                          [&] { return chipRawDownload(state, -1, count); });
        if (status != kOk) return status;
        if (!std::equal(written.begin(), written.end(), read.begin()))
            return log.log(ZV_STATUS_VERIFY_FAILED, "Chip_TestDataChip");
    }
    return kOk;
}

uint8_t chipUpgradeChip(LibraryState& state, const std::string& filename) {
    constexpr const char* kLabel = "Chip_UpgradeChip";
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    MTlog& log = state.runtime.log();

    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(filename, error);
    // An empty file carries no firmware.
    if (error || size == 0) return log.log(ZV_STATUS_FILE, kLabel);
    if (!isDataFamily(state.chip.Family)) return log.log(ZV_STATUS_WRONG_CHIP, kLabel);
    // Refused before the upload buffer or the chip is touched.
    const uintmax_t limit = std::min<uintmax_t>(chipMemoryBytes(state.chip), ZV_BUFFER_SIZE);
    if (size > limit) return log.log(ZV_STATUS_TOO_LARGE, kLabel);

    std::ifstream file(filename, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(state.uploadData), static_cast<std::streamsize>(size)))
        return log.log(ZV_STATUS_FILE, kLabel);
    return uploadWhileHeld(state, {0, 1}, static_cast<int32_t>(size));
}

}  // namespace zorvik
