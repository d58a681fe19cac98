#include "devices/g3_status.h"

#include <array>

#include "devices/g3_protocol.h"
#include "foundation/mt_log.h"
#include "foundation/status.h"

namespace zorvik {

namespace {
constexpr size_t kSettingsRead = 8;
}  // namespace

uint8_t g3ReadSettings(G3Protocol& g3, std::span<uint8_t, kG3SettingsSize> block, MTlog& log) {
    for (size_t address = 0; address < kG3SettingsSize; address += kSettingsRead) {
        if (const uint8_t s = g3.readInternalEeprom(static_cast<uint8_t>(address), block.subspan(address, kSettingsRead)))
            return log.log(s, "KWU.G3_ReadInternalEEPROM");
    }
    return kOk;
}

uint8_t g3ReadStatusBlock(G3Protocol& g3, rChip& chip, MTlog& log) {
    double clock = 0;
    if (const uint8_t s = g3.readClock(clock)) return log.log(s, "KWU.G3_ReadTime");
    chip.DateTime = clock;

    std::array<uint8_t, kG3SettingsSize> block{};
    if (const uint8_t s = g3ReadSettings(g3, block, log)) return log.log(s, "KWU.G3_ReadSettings");
    decodeSettingsBlock(chip.SensorInfo, block, true);
    chip.MaxSize = static_cast<int32_t>(chip.SensorInfo.MaxAddress);

    uint16_t value = 0;
    uint8_t bank = 0;
    if (const uint8_t s = g3.eventCount(value, bank)) return log.log(s, "KWU.G3_GetEventCount");
    chip.ActualSize = static_cast<int32_t>(bank) * 65536 + value - 1;
    // A plain fraction, not a percentage; a reader that names no maximum
    // has no fill ratio.
    chip.Percentage = chip.MaxSize > 0 ? static_cast<double>(chip.ActualSize) / chip.MaxSize : 0.0;

    uint8_t firmware = 0;
    if (const uint8_t s = g3.firmwareVersion(firmware)) return log.log(s, "KWU.G3_FirmwareVersion");
    chip.SensorInfo.Firmware = firmware;
    return kOk;
}

}  // namespace zorvik
