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

}  // namespace

uint8_t usbChipDownload(LibraryState& state) {
    Runtime& runtime = state.runtime;
    state.events.Count = 0;
    const uint32_t end = downloadEnd(state);
    if (state.chip.ActualSize == 0 || end <= kPage)
        return runtime.log().log(ZV_STATUS_NOTHING_TO_DOWNLOAD, kPairLabel);
    const uint32_t last = (end - 1) / kPage;
    const uint32_t tail = end % kPage == 0 ? kPage : end % kPage;

    std::vector<uint8_t> collected;
    collected.reserve(end);
    bool freshRequest = true;
    for (uint32_t position = 0; position <= last; position += 2) {
        runtime.pumpMessages();
        if (runtime.stopRequested()) break;
        runtime.showProgress(static_cast<double>(position * kPage) / end * 100.0);
        std::array<std::array<uint8_t, kPage>, 2> pair{};
        RetryRules rules;
        rules.budgetMs = kPairBudgetMs;
        rules.pump = RetryRules::Pump::Never;
        rules.stopGives255 = false;
        const uint8_t status = retry(runtime, rules, [&] {
            const auto pairs = static_cast<uint8_t>(std::min<uint32_t>((last + 2 - position) / 2, 255));
            const uint8_t s = state.kwu.readPagePair(static_cast<uint16_t>(position), freshRequest, pairs, pair[0],
                                                     pair[1]);
            if (s == kOk) {
                freshRequest = false;
                return s;
            }
            // The stream is asked for again from this pair. The adapter sent
            // on after the bad pair: its next answer is let arrive and
            // dropped, so that it never passes for the new stream's first.
            runtime.log().log(s, kPairLabel);
            runtime.clock().sleep(kDrainMs);
            state.kwu.purge();
            freshRequest = true;
            return s;
        });
        if (status != kOk && runtime.stopRequested()) break;
        if (status != kOk) return status;
        // The header page is not event data, and nothing past the end
        // address is: the stream's last pair may reach one page beyond.
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t page = position + i;
            if (page == 0 || page > last) continue;
            const uint32_t take = page == last ? tail : kPage;
            collected.insert(collected.end(), pair[i].begin(), pair[i].begin() + take);
        }
    }
    runtime.showProgress(100.0);
    state.downloadedBytes = static_cast<int32_t>(collected.size());
    std::copy(collected.begin(), collected.end(), state.downloadData);
    if (!state.debugDownload.DoNotProcess) decodeStream(state, collected);
    if (runtime.stopRequested()) return runtime.log().log(ZV_STATUS_STOPPED, kPairLabel);
    return kOk;
}

}  // namespace zorvik
