#include "devices/firmware_selection.h"

#include <array>

#include "zorvik.h"

namespace zorvik {

uint8_t selectFirmware(MTlog& log, const std::string& path, const FirmwareChoice& choice, FirmwareSelection& selection) {
    std::vector<uint8_t> text;
    if (const uint8_t status = readFirmwareFile(path, text)) return log.log(status, "Stream");
    std::vector<FirmwareRecord> records;
    if (const uint8_t status = parseFirmwareRecords(text, records)) return log.log(status, "Firmware.Record");

    std::array<uint32_t, 256> perVersion{};
    for (const FirmwareRecord& record : records) {
        if (!firmwareRecordCrcRight(record)) return log.log(ZV_STATUS_RECORD_CRC, "Firmware.RecordCRC");
        if (record.model == choice.model) ++perVersion[record.version];
    }

    uint8_t version = choice.version;
    if (version == kNewestFirmware) {
        bool found = false;
        for (uint16_t v = 0; v < choice.newestBelow && v < perVersion.size(); ++v) {
            if (perVersion[v] > 0) version = static_cast<uint8_t>(v), found = true;
        }
        if (!found) return log.log(ZV_STATUS_BAD_RECORD, "Firmware.NoRecordForModel");
    }
    if (perVersion[version] == 0) return log.log(ZV_STATUS_BAD_RECORD, "Firmware.NoRecordForVersion");

    selection.version = version;
    selection.records.clear();
    selection.records.reserve(perVersion[version]);
    for (const FirmwareRecord& record : records) {
        if (record.model == choice.model && record.version == version) selection.records.push_back(record);
    }
    return ZV_OK;
}

}  // namespace zorvik
