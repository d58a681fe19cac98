#include "chips/event_download.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/event_decoding.h"
#include "foundation/library_state.h"
#include "foundation/retry.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr uint32_t kSeparatorRun = 4;
constexpr uint32_t kLeastGap = 4;
constexpr uint32_t kMostErasedBytes = 20;

constexpr uint32_t kEventPage = 32;
constexpr uint32_t kDs1977Page = 64;
constexpr uint32_t kPageBudgetMs = 3000;
// The download buffer's bytes that hold downloaded data (the last one is
// the decoders' spare).
constexpr uint32_t kDownloadCapacity = ZV_BUFFER_SIZE - 1;

// The adapter's fast checked page read: the serial and USB adapters may
// offer it; the 1-Wire driver adapter has none.
uint8_t fastPageRead(LibraryState& state, uint16_t page, std::span<uint8_t, 32> buffer) {
    switch (state.downloader.model) {
        case ZV_MODEL_KWA:
        case ZV_MODEL_KWE:
        case ZV_MODEL_KWD: return state.kwau.readPageWithCrc(page, buffer);
        case ZV_MODEL_KWC: return ZV_STATUS_NOT_ON_ADAPTER;
        default: return ZV_STATUS_UNKNOWN_MODEL;
    }
}

bool refusesFastRead(uint8_t status) {
    return status == ZV_STATUS_NO_FAST_READ || status == ZV_STATUS_NOT_ON_ADAPTER;
}

bool refusedByAdapter(uint8_t status) {
    return status == ZV_STATUS_NOT_ON_ADAPTER || status == ZV_STATUS_UNKNOWN_MODEL;
}

RetryRules pageRules() { return RetryRules::withinPageLoop(kPageBudgetMs); }

// A page read until consecutive reads agree: the adapter's CRC covers only
// its link to the host, and a chip's own CRC covers what the chip sent, not
// whether a weak cell reads the same every time. Two equal reads make the
// page on a quiet bus; once two reads have differed, the bus is known to be
// noisy and three are needed for the rest of the download, so that a byte
// misread the same way twice cannot pass. `read` answers 0, a failure that
// is tried again, or (when `refused` says so) a refusal that ends the
// reading at once.
template <size_t N, typename Read, typename Refused>
uint8_t readUntilAgreed(LibraryState& state, std::span<uint8_t, N> buffer, ReadAgreement& agreement, Read read,
                        Refused refused) {
    std::array<uint8_t, N> previous{};
    uint32_t run = 0;
    return retry(state.runtime, pageRules(), [&](RetryControl& control) -> uint8_t {
        const uint8_t s = read(buffer);
        if (refused(s)) return control.giveUp(s);
        if (s != kOk) {
            run = 0;
            return s;
        }
        if (run > 0 && std::equal(buffer.begin(), buffer.end(), previous.begin())) {
            ++run;
        } else {
            if (run > 0) agreement.needed = ReadAgreement::kOnANoisyBus;
            std::copy(buffer.begin(), buffer.end(), previous.begin());
            run = 1;
        }
        return run >= agreement.needed ? kOk : uint8_t{ZV_STATUS_PAGES_DIFFER};
    });
}

// The adapter's fast page read, verified.
uint8_t verifiedFastRead(LibraryState& state, uint16_t page, std::span<uint8_t, 32> buffer,
                         ReadAgreement& agreement) {
    return readUntilAgreed(
        state, buffer, agreement, [&](std::span<uint8_t, 32> into) { return fastPageRead(state, page, into); },
        refusesFastRead);
}

// The event page test over a page of any length, in 32-byte parts (the
// test counts erased bytes per 32): the first testLength bytes (all when 0).
uint8_t testEventBytes(LibraryState& state, std::span<const uint8_t> read, uint32_t testLength) {
    if (!state.nuvSettings.TestPage) return kOk;
    const size_t examined = testLength == 0 ? read.size() : std::min<size_t>(testLength, read.size());
    for (size_t from = 0; from < examined; from += kEventPage) {
        const uint8_t s = nuvPageTest(read.subspan(from, std::min<size_t>(kEventPage, examined - from)));
        if (s != kOk) return state.runtime.log().log(s, "NUV.Chip_TestPage");
    }
    return kOk;
}

// A DS1977 event page (64 bytes): the chip's own read with the password,
// whose CRC16 the chip forms over the command, the address and the bytes it
// sends, verified like the fast read (it needs no page test).
uint8_t ds1977EventPageRead(LibraryState& state, uint16_t page, std::span<uint8_t, 64> buffer,
                            ReadAgreement& agreement) {
    return readUntilAgreed(
        state, buffer, agreement, [&](std::span<uint8_t, 64> into) { return state.kwau.readPage1977(page, into); },
        refusedByAdapter);
}

// The bytes the page download reads: the chip's end address, or what the
// diagnostic overrides ask for; never beyond the chip.
uint32_t downloadEnd(const LibraryState& state) {
    const rChip& chip = state.chip;
    int64_t size = int64_t{chip.ActualSize} + chip.TechInfo.PageLength;
    const DebugDownload& debug = state.debugDownload;
    if (debug.enabled && debug.downloadTo > 0) size = debug.downloadTo;
    if (debug.enabled && debug.downloadTo == 0) size = chip.TechInfo.Capacity;
    // Never more than the chip's memory holds (a DS1977's last page holds
    // its passwords), nor than the download buffer holds after the header
    // page.
    const int64_t most =
        std::min<int64_t>(chipMemoryBytes(chip), int64_t{kDownloadCapacity} + chip.TechInfo.PageLength);
    return static_cast<uint32_t>(std::clamp<int64_t>(size, 0, most));
}

}  // namespace

uint8_t nuvPageTest(std::span<const uint8_t> bytes) {
    uint32_t erased = 0;
    uint32_t run = 0;
    bool seenErased = false;
    uint32_t gap = 0;
    bool grouped = false;
    for (const uint8_t b : bytes) {
        if (b == kErased) {
            ++erased;
            ++run;
            if (run == kSeparatorRun) {
                if (grouped && gap < kLeastGap) return ZV_STATUS_PAGE_TEST_GAP;
                gap = 0;
                grouped = true;
            }
            seenErased = true;
            continue;
        }
        // A run of exactly four is a separator.
        if (run == kSeparatorRun && seenErased) run = 0;
        if (grouped) ++gap;
        if (run > 2) return ZV_STATUS_PAGE_TEST_RUN;
        run = 0;
    }
    return erased > kMostErasedBytes ? uint8_t{ZV_STATUS_PAGE_TEST_ERASED} : kOk;
}

uint8_t eventPageRead(LibraryState& state, uint16_t page, uint32_t testLength, std::span<uint8_t, 32> buffer) {
    ReadAgreement agreement;
    return eventPageRead(state, page, testLength, buffer, agreement);
}

uint8_t eventPageRead(LibraryState& state, uint16_t page, uint32_t testLength, std::span<uint8_t, 32> buffer,
                      ReadAgreement& agreement) {
    if (!state.nuv.NoFastPageRead) {
        const uint8_t status = verifiedFastRead(state, page, buffer, agreement);
        if (!refusesFastRead(status)) return status;
        state.nuv.NoFastPageRead = true;
    }
    return chipReadTestedPage(state, page, buffer, [&](std::span<const uint8_t> read) -> uint8_t {
        return testEventBytes(state, read, testLength);
    });
}

uint8_t pageDownload(LibraryState& state) {
    state.nuvSettings.CRC = false;
    state.nuvSettings.TestPage = true;
    const uint32_t size = downloadEnd(state);
    const uint32_t pageLength = state.chip.TechInfo.PageLength;

    rEvent& download = state.events.Event[0];
    download = rEvent{};
    download.DateTime = state.runtime.clock().now();
    download.EventType = kDownloadEvent;
    if (pageLength >= size) return state.runtime.log().log(ZV_STATUS_NOTHING_TO_DOWNLOAD, "NUV_Chip_Download");

    // Event pages follow the header page, a page of the chip's own length
    // (32 bytes, 64 on a DS1977), from its end on; the last one holds the
    // bytes up to the end address. The loop ends with it: a page past the
    // end address holds no data.
    const bool ds1977 = pageLength == kDs1977Page;
    const uint32_t eventPage = ds1977 ? kDs1977Page : kEventPage;
    const uint32_t last = (size - 1) / eventPage;
    const uint32_t tail = size % eventPage;
    std::vector<uint8_t> collected;
    collected.reserve(size);
    ReadAgreement agreement;
    for (uint32_t page = 1, address = eventPage; address < size; ++page, address += eventPage) {
        state.runtime.pumpMessages();
        if (state.runtime.stopRequested()) break;
        state.runtime.showProgress(static_cast<double>(address) / size * 100.0);
        const bool lastPage = page == last && tail != 0;
        const uint32_t testLength = lastPage ? tail + 1 : 0;
        std::array<uint8_t, kDs1977Page> buffer{};
        const uint8_t status =
            ds1977 ? ds1977EventPageRead(state, static_cast<uint16_t>(page), buffer, agreement)
                   : eventPageRead(state, static_cast<uint16_t>(page), testLength,
                                   std::span<uint8_t, kEventPage>(buffer.data(), kEventPage), agreement);
        // A read the stop flag cut short ends the loop like a stop between
        // pages; any other failure ends the download with nothing decoded.
        if (status != kOk && state.runtime.stopRequested()) break;
        if (status != kOk) return state.runtime.log().log(status, "NUV_Chip_ReadTestPage");
        collected.insert(collected.end(), buffer.begin(), buffer.begin() + (lastPage ? tail : eventPage));
    }
    state.runtime.showProgress(100.0);
    state.downloadedBytes = static_cast<int32_t>(collected.size());
    std::copy(collected.begin(), collected.end(), state.downloadData);
    decodeStream(state, collected);
    // What was collected is decoded, but a download cut short never passes
    // for a complete one: the host must not clear the chip.
    if (state.runtime.stopRequested()) return state.runtime.log().log(ZV_STATUS_STOPPED, "NUV_Chip_Download");
    return kOk;
}

}  // namespace zorvik
