// Chip_Download and Chip_DownloadAndSave: the download of the attached chip
// or reader under a busy lock, and the raw download file.
#include <array>
#include <filesystem>
#include <span>

#include "chips/event_download.h"
#include "chips/raw_download_file.h"
#include "devices/g3_protocol.h"
#include "devices/usb_download.h"
#include "foundation/busy_lock.h"
#include "foundation/library_state.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

constexpr uint8_t kPurposeTransfer = 1;
constexpr uint8_t kPurposeCopy = 2;
constexpr uint8_t kG3Hardware = 3;

bool g3ReaderAttached(const rChip& chip) { return chip.Sensor != 0 && chip.SensorInfo.Hardware == kG3Hardware; }

// The block ahead of a G3 reader's data in its raw download file, with the
// reader's clock as it reads now, or the computer's time when it cannot be
// read.
std::array<uint8_t, kReaderBlockSize> readerBlock(LibraryState& state, std::span<const uint8_t, kG3SettingsSize> settings) {
    double clock = 0.0;
    G3Protocol g3(state.runtime, state.kwu);
    if (g3.readClock(clock) != kOk || clock == 0.0) clock = state.runtime.clock().now();
    return readerFileBlock(state.chip.SensorInfo.Firmware, clock, static_cast<uint32_t>(state.downloadedBytes),
                           settings);
}

}  // namespace

uint8_t chipDownload(LibraryState& state) {
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    const rChip& chip = state.chip;
    if (state.downloader.model == ZV_MODEL_KWD) {
        UsbDownload download;
        if (const uint8_t s = usbCollect(state, download, nullptr))
            return state.runtime.log().log(s, "ZRB.Chip_ReadTestPage");
        return usbFinish(state, download, chip.Purpose == kPurposeCopy);
    }
    if (chip.Purpose != kPurposeTransfer && chip.Purpose != kPurposeCopy)
        return state.runtime.log().log(ZV_STATUS_WRONG_CHIP, "Chip_Download");
    return pageDownload(state);
}

uint8_t chipDownloadAndSave(LibraryState& state, const std::filesystem::path& path) {
    RunScope run(state.nuv.lock());
    if (!run.held()) return run.status();
    Runtime& runtime = state.runtime;
    const bool usb = state.downloader.model == ZV_MODEL_KWD;
    const bool g3 = usb && g3ReaderAttached(state.chip);

    state.debugDownload = {false, -1, false};
    UsbDownload download;
    std::array<uint8_t, kG3SettingsSize> settings{};
    std::span<uint8_t, kG3SettingsSize> settingsView(settings);
    const uint8_t status = usb ? usbCollect(state, download, g3 ? &settingsView : nullptr) : pageDownload(state);
    state.debugDownload.enabled = false;
    state.debugDownload.DoNotProcess = false;
    if (status != kOk) return runtime.log().log(status, "Chip_Download");

    const std::span<const uint8_t> data(state.downloadData, static_cast<size_t>(state.downloadedBytes));
    std::array<uint8_t, kReaderBlockSize> block{};
    if (g3) block = readerBlock(state, settings);
    try {
        writeRawDownloadFile(path, g3 ? std::span<const uint8_t>(block) : std::span<const uint8_t>(), data);
    } catch (const std::exception&) {
        // The data are not safe: a reader keeps them, its session is closed.
        if (usb) usbFinish(state, download, true);
        return runtime.log().log(ZV_STATUS_FILE, "Chip_DownloadAndSave");
    }
    return usb ? usbFinish(state, download, state.chip.Purpose == kPurposeCopy) : kOk;
}

}  // namespace zorvik
