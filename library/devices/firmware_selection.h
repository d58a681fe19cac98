// Picking the records of one hardware model and version out of a firmware
// file, every record checked before any of them reaches a device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/firmware_file.h"
#include "foundation/mt_log.h"

namespace zorvik {

inline constexpr uint8_t kNewestFirmware = 0xFF;

struct FirmwareChoice {
    uint8_t model = 0;
    // kNewestFirmware takes the newest version below newestBelow.
    uint8_t version = kNewestFirmware;
    uint16_t newestBelow = 0x100;
};

struct FirmwareSelection {
    uint8_t version = 0;
    std::vector<FirmwareRecord> records;  // in file order
};

// Reads and decrypts the file (231, "Stream"), parses every record (238) and
// checks every record's CRC8 (235), then keeps the records of the model and
// the version. A file without such a record gives 238: there is nothing to
// upgrade with.
uint8_t selectFirmware(MTlog& log, const std::string& path, const FirmwareChoice& choice, FirmwareSelection& selection);

}  // namespace zorvik
