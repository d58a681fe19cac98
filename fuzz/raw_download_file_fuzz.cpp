// Raw download files as Chip_LoadAndProcess loads them: the input is the
// file. A file is either decoded, from a download buffer that holds its
// bytes, or refused with 231 before the download buffer or the event table
// is touched. A plain file up to the largest download always decodes; a file
// that opens with a G3 reader's head may be longer, up to the largest file a
// download saves; nothing longer is ever taken.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "chips/raw_download_file.h"
#include "idle_library_state.h"
#include "input_file.h"
#include "zorvik.h"

namespace {

constexpr size_t kClearedHead = 1025;
constexpr uint8_t kReaderHeadMark = 0xFB;

// Loads the file; a refusal must leave the buffer's head and the count.
uint8_t loadChecked(zorvik::LibraryState& state, const std::filesystem::path& path) {
    std::array<uint8_t, kClearedHead> head;
    std::copy_n(state.downloadData, head.size(), head.begin());
    const int32_t count = state.events.Count;
    const uint8_t status = zorvik::chipLoadAndProcess(state, path);
    if (status == ZV_STATUS_FILE &&
        (!std::equal(head.begin(), head.end(), state.downloadData) || state.events.Count != count))
        __builtin_trap();
    if (status != ZV_OK && status != ZV_STATUS_FILE) __builtin_trap();
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static zorvik::fuzz::InputFile file("zorvik-raw-fuzz");
    zorvik::LibraryState& state = zorvik::fuzz::idleLibraryState();
    const std::span<const uint8_t> bytes(input, size);
    const bool plain = size == 0 || input[0] != kReaderHeadMark;

    const uint8_t status = loadChecked(state, file.write(bytes));
    if (plain && size <= zorvik::kLargestRawDownload && status != ZV_OK) __builtin_trap();
    if (size > zorvik::kLargestRawFile && status != ZV_STATUS_FILE) __builtin_trap();
    if (status == ZV_OK) {
        const size_t kept = std::min(size, sizeof state.downloadData);
        if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept), state.downloadData))
            __builtin_trap();
        // The head is cleared: nothing of an earlier file stays behind a short one.
        if (std::any_of(state.downloadData + kept, state.downloadData + std::max(kept, kClearedHead),
                        [](uint8_t b) { return b != 0; }))
            __builtin_trap();
        const int32_t count = state.events.Count;
        if (size > 0 && (count < 1 || count > ZV_MAX_EVENTS)) __builtin_trap();
    }

    // The same bytes grown past the largest file are refused.
    if (size <= zorvik::kLargestRawFile &&
        loadChecked(state, file.write(bytes, zorvik::kLargestRawFile + 1 - size)) != ZV_STATUS_FILE)
        __builtin_trap();
    return 0;
}
