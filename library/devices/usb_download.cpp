#include "devices/usb_download.h"

#include "chips/event_download.h"
#include "devices/g2_reader.h"
#include "devices/g3_download.h"
#include "devices/usb_chip_download.h"
#include "foundation/library_state.h"
#include "foundation/status.h"

namespace zorvik {

namespace {
constexpr uint8_t kG3Hardware = 3;
constexpr uint32_t kDs1977PageLength = 64;
}  // namespace

uint8_t usbCollect(LibraryState& state, UsbDownload& download, std::span<uint8_t, kG3SettingsSize>* settings) {
    download = UsbDownload{};
    const rChip& chip = state.chip;
    // The page-pair stream reads DS1996 memory; a DS1977 answers its own
    // read (with the password) only, page by page.
    if (!chip.Sensor)
        return chip.TechInfo.PageLength == kDs1977PageLength ? pageDownload(state) : usbChipDownload(state);
    if (chip.SensorInfo.Hardware != kG3Hardware) {
        // A copy first: the reader hands its data over only in the finish.
        const uint8_t status = g2Collect(state);
        download.g2Complete = status == kOk;
        return status;
    }
    const uint8_t status = g3Collect(state, download.beyondBuffer, settings);
    download.g3Complete = status == kOk;
    return status;
}

uint8_t usbFinish(LibraryState& state, const UsbDownload& download, bool keepData) {
    if (download.g2Complete) return keepData ? kOk : g2HandOver(state);
    if (!download.g3Complete) return kOk;
    if (const uint8_t s = g3Finish(state, !keepData && !download.beyondBuffer)) return s;
    // What was handed back is the first bank only; the reader keeps it all.
    if (download.beyondBuffer) return state.runtime.log().log(ZV_STATUS_TOO_LARGE, "KWU.G3_ReadEEPROM");
    return kOk;
}

}  // namespace zorvik
