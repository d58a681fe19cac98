// What the library learns of a G3 reader when a touch finds one: its clock,
// its settings memory, how full its event memory is and its firmware.
#pragma once

#include <cstdint>
#include <span>

#include "devices/g3_settings.h"
#include "foundation/mt_log.h"
#include "zorvik.h"

namespace zorvik {

class G3Protocol;

// The 128-byte settings memory as 16 reads of 8 bytes. Failure label
// "KWU.G3_ReadInternalEEPROM".
uint8_t g3ReadSettings(G3Protocol& g3, std::span<uint8_t, kG3SettingsSize> block, MTlog& log);

// The status block: the clock into DateTime, the settings into SensorInfo
// (MaxSize from MaxAddress), the used size b * 65536 + v - 1 from the event
// count with Percentage as used / maximum (a plain fraction), the firmware
// version into SensorInfo.Firmware.
uint8_t g3ReadStatusBlock(G3Protocol& g3, rChip& chip, MTlog& log);

}  // namespace zorvik
