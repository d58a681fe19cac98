// Exports of the event download and decoding: the download of what is
// attached, bytes the host hands over, and raw download files.
#include "chips/event_download.h"
#include "chips/raw_download_file.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "foundation/short_string.h"
#include "zorvik.h"

namespace {

using zorvik::guarded;
using zorvik::libraryState;

}  // namespace

extern "C" {

ZORVIK_API void ZORVIK_CALL Chip_Decode_Download(const uint8_t* Chip, int32_t iDownloadData) {
    guarded("Chip_Decode_Download", [&] {
        zorvik::chipDecodeDownload(libraryState(), Chip, iDownloadData);
        return uint8_t{ZV_OK};
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_LoadAndProcess(const uint8_t* filename) {
    return guarded(
        "Chip_LoadAndProcess",
        [&] { return zorvik::chipLoadAndProcess(libraryState(), zorvik::readShortString(filename)); },
        ZV_STATUS_FILE);
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_Download(void) {
    return guarded("Chip_Download", [] { return zorvik::chipDownload(libraryState()); });
}

ZORVIK_API uint8_t ZORVIK_CALL Chip_DownloadAndSave(const uint8_t* filename) {
    return guarded(
        "Chip_DownloadAndSave",
        [&] { return zorvik::chipDownloadAndSave(libraryState(), zorvik::readShortString(filename)); },
        ZV_STATUS_FILE);
}

}  // extern "C"
