#include "devices/firmware_upgrade.h"

#include "devices/downloader_device.h"
#include "devices/firmware_selection.h"
#include "devices/g3_upgrade.h"
#include "foundation/busy_lock.h"
#include "foundation/library_state.h"

namespace zorvik {

namespace {

constexpr uint8_t kG3Hardware = 3;
constexpr uint8_t kVersionAddress = 0;

bool isAdapterHardware(uint8_t model) {
    const uint8_t series = model & 0xF0;
    const bool inSeries = series == 0xA0 || series == 0xD0 || series == 0xE0 || series == 0xF0;
    return inSeries && (model & 0x0F) != 0;
}

}  // namespace

uint8_t firmwareInfo(LibraryState& state, const std::string& path, std::string& listing) {
    std::vector<uint8_t> text;
    if (const uint8_t status = readFirmwareFile(path, text)) return state.runtime.log().log(status, "Stream");
    if (const uint8_t status = firmwareListing(text, listing)) return state.runtime.log().log(status, "Firmware.Record");
    return ZV_OK;
}

uint8_t firmwareUpgrade(LibraryState& state, const std::string& path, uint8_t hardwareModel, uint8_t version) {
    if (hardwareModel == kG3Hardware) return g3Upgrade(state, path, version);
    if (isAdapterHardware(hardwareModel)) return downloaderUpgrade(state, path, version);
    return state.runtime.log().log(ZV_STATUS_UNKNOWN_READER, "Downloader_VAU");
}

uint8_t downloaderUpgrade(LibraryState& state, const std::string& path, uint8_t version) {
    Runtime& runtime = state.runtime;
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    const uint8_t model = state.downloader.model;
    if (model == ZV_MODEL_KWC) return runtime.log().log(ZV_STATUS_NOT_ON_ADAPTER, "Downloader_VAU");
    if (model != ZV_MODEL_KWA && model != ZV_MODEL_KWE && model != ZV_MODEL_KWD)
        return runtime.log().log(ZV_STATUS_UNKNOWN_MODEL, "Downloader_VAU");

    // The identity's byte 3 names the adapter's hardware model; the boot
    // loader takes it as the order of every word.
    const uint8_t order = state.downloader.id.bytes[3];
    FirmwareSelection firmware;
    if (const uint8_t s = selectFirmware(runtime.log(), path, {.model = order, .version = version}, firmware)) return s;

    if (const uint8_t s = downloaderReopen(state)) return runtime.log().log(s, "Downloader.Reopen");
    if (const uint8_t s = state.kwau.enterProgramMode()) return runtime.log().log(s, "Downloader.EnterProgramMode");

    const size_t total = firmware.records.size();
    for (size_t sent = 0; sent < total; ++sent) {
        if (runtime.stopRequested()) return runtime.log().log(ZV_STATUS_STOPPED, "Downloader.SendCode");
        runtime.showProgress(100.0 * static_cast<double>(sent) / static_cast<double>(total));
        const FirmwareRecord& record = firmware.records[sent];
        // Word 0 belongs to the boot loader: a record for it is never written.
        if (record.address == 0) continue;
        if (const uint8_t s = state.kwau.sendCode(order, record.address, record.data, true))
            return runtime.log().log(s, "Downloader.SendCode");
    }
    runtime.showProgress(100.0);

    if (const uint8_t s = downloaderReopen(state)) return runtime.log().log(s, "Downloader.Reopen");
    state.comm.lock().allowReentry();
    if (const uint8_t s = downloaderGetNumber(state)) return s;
    if (const uint8_t s = state.kwau.writeEeprom(kVersionAddress, firmware.version))
        return runtime.log().log(s, "Downloader.WriteVersion");
    state.downloader.vFW = firmware.version;
    return ZV_OK;
}

}  // namespace zorvik
