// Exports of the downloader device: identity, firmware version, hardware
// model, EEPROM, boot loader and the firmware upgrades.
#include <algorithm>
#include <string>

#include "devices/downloader_device.h"
#include "devices/firmware_upgrade.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "foundation/precondition.h"
#include "foundation/short_string.h"
#include "zorvik.h"

namespace {

using zorvik::guarded;
using zorvik::libraryState;

constexpr int32_t kShortStringMost = 255;

}  // namespace

extern "C" {

ZORVIK_API uint8_t ZORVIK_CALL Downloader_GetNumber(void) {
    return guarded("Downloader_GetNumber", [] { return zorvik::downloaderGetNumber(libraryState()); });
}

ZORVIK_API void ZORVIK_CALL Downloader_GetID(ID8* id) {
    if (id != nullptr) *id = libraryState().downloader.id;
}

ZORVIK_API ID8* ZORVIK_CALL net_Downloader_GetID(void) { return &libraryState().downloader.id; }

ZORVIK_API uint8_t ZORVIK_CALL Downloader_GetvFW(void) { return libraryState().downloader.vFW; }

ZORVIK_API void ZORVIK_CALL Downloader_SetvFW(uint8_t version) { libraryState().downloader.vFW = version; }

ZORVIK_API uint8_t ZORVIK_CALL Downloader_GetHWModel(uint8_t* HWModel) {
    return guarded("Downloader_GetHWModel", [&] {
        uint8_t model = 0;
        const uint8_t status = zorvik::downloaderHardwareModel(libraryState(), model);
        if (status == ZV_OK && HWModel != nullptr) *HWModel = model;
        return status;
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Downloader_ReadEEPROM(uint8_t addr, uint8_t* data) {
    return guarded("Downloader_ReadEEPROM", [&] {
        uint8_t value = 0;
        const uint8_t status = zorvik::downloaderReadEeprom(libraryState(), addr, value);
        if (status == ZV_OK && data != nullptr) *data = value;
        return status;
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Downloader_WriteEEPROM(uint8_t addr, uint8_t data) {
    return guarded("Downloader_WriteEEPROM", [&] { return zorvik::downloaderWriteEeprom(libraryState(), addr, data); });
}

ZORVIK_API uint8_t ZORVIK_CALL Downloader_EnterProgramMode(void) {
    return guarded("Downloader_EnterProgramMode", [] { return zorvik::downloaderEnterProgramMode(libraryState()); });
}

ZORVIK_API uint8_t ZORVIK_CALL Downloader_SendCode(uint8_t order, uint16_t addr, uint16_t data, uint8_t useRandom) {
    return guarded("Downloader_SendCode", [&] {
        return zorvik::downloaderSendCode(libraryState(), order, addr, data, useRandom != 0);
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Downloader_SetNumber(uint8_t order, uint8_t which, const ID8* ID) {
    return guarded("Downloader_SetNumber", [&] {
        zorvik::require(ID != nullptr, "no identity given");
        return zorvik::downloaderSetNumber(libraryState(), order, which, *ID);
    });
}

ZORVIK_API uint8_t ZORVIK_CALL Downloader_VAU(const uint8_t* vauFile, uint8_t HW, uint8_t FW) {
    return guarded(
        "Downloader_VAU",
        [&] { return zorvik::firmwareUpgrade(libraryState(), zorvik::readShortString(vauFile), HW, FW); },
        ZV_STATUS_FILE);
}

ZORVIK_API uint8_t ZORVIK_CALL Downloader_VAUInfo(const uint8_t* vauFile, uint8_t* text, int32_t maxLength) {
    return guarded(
        "Downloader_VAUInfo",
        [&] {
            std::string listing;
            const uint8_t status = zorvik::firmwareInfo(libraryState(), zorvik::readShortString(vauFile), listing);
            if (status == ZV_OK) {
                const int32_t most = std::clamp(maxLength, int32_t{0}, kShortStringMost);
                zorvik::writeShortString(text, std::string_view(listing).substr(0, static_cast<size_t>(most)));
            }
            return status;
        },
        ZV_STATUS_FILE);
}

}  // extern "C"
