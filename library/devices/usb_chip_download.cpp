#include "devices/usb_chip_download.h"

#include <algorithm>
#include <array>
#include <vector>

#include "chips/event_decoding.h"
#include "foundation/library_state.h"
#include "foundation/retry.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

constexpr uint32_t kPage = 32;
constexpr uint32_t kPairBudgetMs = 1200;
// Longer than the adapter takes to read a pair from the chip and send it.
constexpr uint32_t kDrainMs = 100;
constexpr char kPairLabel[] = "KWU_Chip_ReadPagesDownloader";

// The chip's end address, or what the diagnostic overrides ask for; never
// beyond the chip, whose last page the stream can reach.
uint32_t downloadEnd(const LibraryState& state) {
    const rChip& chip = state.chip;
    int64_t end = int64_t{chip.ActualSize} + kPage;
    const DebugDownload& debug = state.debugDownload;
    if (debug.enabled && debug.downloadTo > 0) end = debug.downloadTo;
    if (debug.enabled && debug.downloadTo == 0) end = chip.TechInfo.Capacity;
    return static_cast<uint32_t>(std::clamp<int64_t>(end, 0, chip.TechInfo.Capacity));
}

using Page = std::array<uint8_t, kPage>;

RetryRules pairRules() { return RetryRules::withinPageLoop(kPairBudgetMs); }

// The adapter sends on after a pair the host does not take (a bad one, or
// the last before a stop): its next answer is let arrive and dropped, so
// that it never passes for the answer to a later request.
// Any drain also marks the download troubled: answers of the requests sent
// meanwhile may still come, so the line is let go quiet at its end.
void drainStream(LibraryState& state, bool& troubled) {
    state.runtime.clock().sleep(kDrainMs);
    state.kwu.purge();
    troubled = true;
}

// One pass of the stream over pages 0 to `last` into pages (which holds
// last + 2 pages: the stream's last pair may reach one beyond). A pair that
// fails is asked for again with a fresh request from it. Progress runs from
// `from` over `span` percent. `done` gives the pages read whole when the
// stop flag ends the pass early.
uint8_t streamPass(LibraryState& state, uint32_t last, uint32_t end, std::vector<Page>& pages, double from, double span,
                   uint32_t& done, bool& troubled) {
    Runtime& runtime = state.runtime;
    done = 0;
    bool freshRequest = true;
    for (uint32_t position = 0; position <= last; position += 2) {
        runtime.pumpMessages();
        if (runtime.stopRequested()) break;
        runtime.showProgress(from + static_cast<double>(position * kPage) / end * span);
        const uint8_t status = retry(runtime, pairRules(), [&] {
            const auto pairs = static_cast<uint8_t>(std::min<uint32_t>((last + 2 - position) / 2, 255));
            const uint8_t s = state.kwu.readPagePair(static_cast<uint16_t>(position), freshRequest, pairs,
                                                     pages[position], pages[position + 1]);
            if (s == kOk) {
                freshRequest = false;
                return s;
            }
            // The stream is asked for again from this pair.
            runtime.log().log(s, kPairLabel);
            drainStream(state, troubled);
            freshRequest = true;
            return s;
        });
        if (status != kOk && runtime.stopRequested()) break;
        if (status != kOk) return status;
        done = position + 2;
    }
    // A pass the stop flag ended leaves the adapter streaming.
    if (runtime.stopRequested() && !freshRequest && done <= last) {
        runtime.clock().sleep(kDrainMs);
        state.kwu.purge();
    }
    return kOk;
}

// The pair at position read on its own until three consecutive reads agree
// (its two passes differed: the bus is noisy, and a byte misread the same
// way twice must not pass); `previous` holds the read before (the second
// pass's), the agreed pair goes to pages.
uint8_t settlePair(LibraryState& state, uint32_t position, std::vector<Page>& pages, std::array<Page, 2> previous,
                   bool& troubled) {
    constexpr uint32_t kNoisyReads = 3;
    Runtime& runtime = state.runtime;
    uint32_t run = 1;  // the second pass's read
    return retry(runtime, pairRules(), [&]() -> uint8_t {
        std::array<Page, 2> read{};
        const uint8_t s = state.kwu.readPagePair(static_cast<uint16_t>(position), true, 1, read[0], read[1]);
        if (s != kOk) {
            runtime.log().log(s, kPairLabel);
            drainStream(state, troubled);
            return s;
        }
        run = read == previous ? run + 1 : 1;
        previous = read;
        if (run < kNoisyReads) return ZV_STATUS_PAGES_DIFFER;
        pages[position] = read[0];
        pages[position + 1] = read[1];
        return kOk;
    });
}

// The adapter's sum covers its link to the host, not its read of the chip:
// the stream is read twice, and a pair whose two reads differ is read on its
// own until two consecutive reads agree; the verified pages end in first.
// `kept` gives the pages of first that the first pass read (all of them
// unless the stop flag ended it).
uint8_t verifiedPasses(LibraryState& state, uint32_t last, uint32_t end, std::vector<Page>& first,
                       std::vector<Page>& second, uint32_t& kept, bool& troubled) {
    Runtime& runtime = state.runtime;
    uint32_t done = 0;
    if (const uint8_t s = streamPass(state, last, end, first, 0.0, 50.0, done, troubled)) return s;
    kept = done;
    if (runtime.stopRequested()) return kOk;
    if (const uint8_t s = streamPass(state, last, end, second, 50.0, 50.0, done, troubled)) return s;
    for (uint32_t position = 0; position < done && !runtime.stopRequested(); position += 2) {
        if (first[position] == second[position] && first[position + 1] == second[position + 1]) continue;
        runtime.log().log(ZV_STATUS_PAGES_DIFFER, kPairLabel);
        const uint8_t s = settlePair(state, position, first, {second[position], second[position + 1]}, troubled);
        if (s != kOk && runtime.stopRequested()) break;
        if (s != kOk) return runtime.log().log(s, kPairLabel);
    }
    return kOk;
}

}  // namespace

uint8_t usbChipDownload(LibraryState& state) {
    Runtime& runtime = state.runtime;
    state.events.Count = 0;
    const uint32_t end = downloadEnd(state);
    if (state.chip.ActualSize == 0 || end <= kPage) return runtime.log().log(ZV_STATUS_NOTHING_TO_DOWNLOAD, kPairLabel);
    const uint32_t last = (end - 1) / kPage;
    const uint32_t tail = end % kPage == 0 ? kPage : end % kPage;

    // The adapter's sum covers its link to the host, not its read of the
    // chip: the stream is read twice, and a pair whose two reads differ is
    // read on its own until two consecutive reads agree.
    std::vector<Page> first(last + 2);
    std::vector<Page> second(last + 2);
    bool troubled = false;
    uint32_t kept = 0;
    const uint8_t status = verifiedPasses(state, last, end, first, second, kept, troubled);
    if (troubled) state.kwu.settle();
    if (status != kOk) return status;

    // The header page is not event data, and nothing past the end address
    // is. A stop keeps the pages the first pass read.
    std::vector<uint8_t> collected;
    collected.reserve(end);
    for (uint32_t page = 1; page <= last && page < kept; ++page) {
        const uint32_t take = page == last ? tail : kPage;
        collected.insert(collected.end(), first[page].begin(), first[page].begin() + take);
    }
    runtime.showProgress(100.0);
    state.downloadedBytes = static_cast<int32_t>(collected.size());
    std::copy(collected.begin(), collected.end(), state.downloadData);
    if (!state.debugDownload.DoNotProcess) decodeStream(state, collected);
    if (runtime.stopRequested()) return runtime.log().log(ZV_STATUS_STOPPED, kPairLabel);
    return kOk;
}

}  // namespace zorvik
