// Writing a G3 reader's settings memory: the fixed setup done once per
// reader, the counter reset and the single settings, each a write of the
// internal EEPROM through the reader protocol (failure label
// "KWU.G3_WriteInternalEEPROM").
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvik {

class LibraryState;

struct G3FixedSetup {
    uint64_t serial = 0;
    std::string_view description;  // at least 32 characters; the first 32 are written
    std::string_view password;     // at least 8 characters; the first 8 are written
    uint32_t maxAddress = 0;
    uint32_t maxCapacity = 0;
    uint32_t quorvan = 0;
    bool eeprom1024 = false;
    uint8_t lowTemperatureStop = 0;
    uint8_t highTemperatureStop = 0;
    uint16_t maxAntiVandal = 0;
    std::array<uint8_t, 8> antiVandal{};
};

// A description or password shorter than its field is refused with 232
// before anything is written.
uint8_t g3SetupFixed(LibraryState& state, const G3FixedSetup& setup);
// Clears the counters; keeps EEPROM1024 as the reader holds it (read first)
// and writes the anti-vandal address E000h.
uint8_t g3SetupResetCounters(LibraryState& state);

uint8_t g3SetupLock(LibraryState& state, uint8_t lock);
uint8_t g3SetupDataFormatTime(LibraryState& state, bool seconds);
// flags[0] goes to bit 7, flags[7] to bit 0.
uint8_t g3SetupDataFormatId(LibraryState& state, const std::array<bool, 8>& flags);
uint8_t g3SetupDataChip(LibraryState& state, bool allowed);
uint8_t g3SetupLowCapacityWarning(LibraryState& state, uint32_t address, uint32_t count);
uint8_t g3SetupSoundVolume(LibraryState& state, uint8_t volume);
uint8_t g3SetupKeypadDigits(LibraryState& state, uint8_t digits);
uint8_t g3SetupTemperatureWarning(LibraryState& state, uint8_t low, uint8_t high);

}  // namespace zorvik
