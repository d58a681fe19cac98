// Raw download files as Chip_LoadAndProcess loads them: the input is the
// file. A file up to the largest download decodes, from a download buffer
// that holds its bytes; the same bytes grown past that size are refused
// before the download buffer or the event table is touched.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static zorvik::fuzz::InputFile file("zorvik-raw-fuzz");
    zorvik::LibraryState& state = zorvik::fuzz::idleLibraryState();
    const std::span<const uint8_t> bytes(input, size);
    if (size > zorvik::kLargestRawDownload) {
        if (zorvik::chipLoadAndProcess(state, file.write(bytes)) != ZV_STATUS_FILE) __builtin_trap();
        return 0;
    }

    if (zorvik::chipLoadAndProcess(state, file.write(bytes)) != ZV_OK) __builtin_trap();
    if (!std::equal(bytes.begin(), bytes.end(), state.downloadData)) __builtin_trap();
    // The head is cleared: nothing of an earlier file stays behind a short one.
    if (std::any_of(state.downloadData + size, state.downloadData + std::max(size, kClearedHead),
                    [](uint8_t b) { return b != 0; }))
        __builtin_trap();
    const int32_t count = state.events.Count;
    if (size > 0 && (count < 1 || count > ZV_MAX_EVENTS)) __builtin_trap();

    std::array<uint8_t, kClearedHead> head;
    std::copy_n(state.downloadData, head.size(), head.begin());
    const size_t tooLong = zorvik::kLargestRawDownload + 1 - size;
    if (zorvik::chipLoadAndProcess(state, file.write(bytes, tooLong)) != ZV_STATUS_FILE) __builtin_trap();
    if (!std::equal(head.begin(), head.end(), state.downloadData)) __builtin_trap();
    if (state.events.Count != count) __builtin_trap();
    return 0;
}
