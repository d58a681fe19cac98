// The settings decode of a G3 reader block. Inputs of 128 bytes and more
// decode; shorter ones must raise the precondition error and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "devices/g3_settings.h"
#include "foundation/precondition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    rSensor sensor{};
    // Odd sizes decode as a block from an attached reader.
    const bool readerAttached = size % 2 == 1;
    try {
        zorvik::decodeSettingsBlock(sensor, std::span<const uint8_t>(input, size), readerAttached);
    } catch (const zorvik::PreconditionError& e) {
        if (size >= zorvik::kG3SettingsSize) __builtin_trap();
        if (std::strcmp(e.what(), "G3_DecodeInternalEEPROM too small input buffer.") != 0) __builtin_trap();
        return 0;
    }
    if (size < zorvik::kG3SettingsSize) __builtin_trap();
    if (sensor.Description[0] != 32) __builtin_trap();
    for (const zvBool flag : {sensor.AntiVandalQuarantieLost, sensor.EEPROM1024, sensor.Seconds, sensor.DataChip}) {
        if (flag > 1) __builtin_trap();
    }
    if (sensor.Serial < 0 || sensor.Serial > 0xFFFFFFFF) __builtin_trap();
    return 0;
}
