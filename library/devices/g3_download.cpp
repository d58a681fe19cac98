#include "devices/g3_download.h"

#include <algorithm>

#include "chips/event_decoding.h"
#include "devices/g3_protocol.h"
#include "devices/g3_status.h"
#include "foundation/library_state.h"
#include "foundation/retry.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

constexpr uint32_t kRequestSpan = 0x4000;  // 256 pages of 64 bytes
constexpr uint32_t kPagesPerRequest = 256;
constexpr uint32_t kAfterRequestMs = 100;
constexpr uint8_t kFirstFormat07Firmware = 2;

// The bytes the count names: b × 65536 + v − 1.
uint32_t usedBytes(uint16_t value, uint8_t bank) {
    const uint32_t count = uint32_t{bank} * static_cast<uint32_t>(kG3BankSize) + value;
    return count > 0 ? count - 1 : 0;
}

// Events 1 and 2 are the download and the reader's header (its serial
// number and the clock read when it was touched), as a saved raw file of the
// same reader decodes to; the reader's events follow.
void decode(LibraryState& state, uint32_t length) {
    state.downloadedBytes = static_cast<int32_t>(length);
    const double now = state.runtime.clock().now();
    rEvent& download = state.events.Event[0];
    download = rEvent{};
    download.EventType = kDownloadEvent;
    download.DateTime = now;
    rEvent& header = state.events.Event[1];
    header = rEvent{};
    header.EventType = kReaderHeaderEvent;
    header.NUV_ID = static_cast<int32_t>(static_cast<uint32_t>(state.chip.SensorInfo.Serial));
    header.DateTime = state.chip.DateTime != 0.0 ? state.chip.DateTime : now;
    state.events.Count = 2;
    if (state.chip.SensorInfo.Firmware < kFirstFormat07Firmware) return;
    size_t position = 0;
    decodeFormat07(state, std::span<const uint8_t>(state.downloadData, length), position, length,
                   state.chip.SensorInfo.UseBitsID, state.chip.SensorInfo.Seconds != 0);
    // Every event came from this reader, as in its raw file, where the
    // header names it.
    for (int32_t i = 2; i < state.events.Count; ++i) state.events.Event[i].NUV_ID = header.NUV_ID;
}

}  // namespace

uint8_t g3Collect(LibraryState& state, bool& beyondBuffer, std::span<uint8_t, kG3SettingsSize>* settings) {
    MTlog& log = state.runtime.log();
    G3Protocol g3(state.runtime, state.kwu);
    beyondBuffer = false;
    // A download that fails or finds the reader empty hands back no events
    // of an earlier one.
    state.downloadedBytes = 0;
    state.events.Count = 0;

    uint16_t value = 0;
    uint8_t bank = 0;
    if (const uint8_t s = g3.eventCount(value, bank)) return log.log(s, "KWU.G3_GetEventCount");
    if (value == 0 && bank == 0) return log.log(ZV_STATUS_NOTHING_TO_DOWNLOAD, "KWU.G3_GetEventCount");
    // The buffer holds bank 0 whole; a count of 65 536 or 65 537 (bank 1,
    // value 0 or 1) still names bank-0 bytes only. Anything in bank 1 is
    // beyond what one download holds.
    const uint32_t used = usedBytes(value, bank);
    beyondBuffer = used > kG3BankSize;
    const auto length = static_cast<uint32_t>(std::min<size_t>(used, kG3BankSize));
    const uint32_t pages = (length + kG3PageSize - 1) / kG3PageSize;
    // Requests at 0, 4000h, 8000h, C000h while below the end of the data; a
    // remainder of exactly 0 pages also asks for 256.
    for (uint32_t address = 0; address < length; address += kRequestSpan) {
        const uint32_t firstPage = address / kG3PageSize;
        const auto count = static_cast<uint8_t>(pages >= firstPage + kPagesPerRequest ? 0 : (pages - firstPage) % kPagesPerRequest);
        uint32_t reached = address;
        const uint8_t s = g3.readEeprom(0, static_cast<uint16_t>(address), count,
                                        std::span<uint8_t>(state.downloadData, sizeof state.downloadData),
                                        G3StreamProgress{address, length}, reached);
        if (s == ZV_STATUS_STOPPED) {
            // What arrived is kept and decoded; the stop still reaches the
            // caller, so that nobody clears a reader read only in part.
            decode(state, std::min(reached, length));
            return log.log(s, "KWU.G3_ReadEEPROM");
        }
        if (s != kOk) return log.log(s, "KWU.G3_ReadEEPROM");
        pumpFor(state.runtime, kAfterRequestMs);
    }
    decode(state, length);
    state.runtime.showProgress(100.0);

    if (settings != nullptr) {
        if (const uint8_t s = g3ReadSettings(g3, *settings, log)) return log.log(s, "KWU.G3_ReadSettings");
    }
    return kOk;
}

uint8_t g3Finish(LibraryState& state, bool deleteData) {
    G3Protocol g3(state.runtime, state.kwu);
    if (deleteData) {
        if (const uint8_t s = g3.deleteAllData()) return state.runtime.log().log(s, "KWU.G3_DeleteAllData");
    }
    return g3.closeSession();
}

}  // namespace zorvik
