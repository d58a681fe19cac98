// A G3 reader as a scenario describes it (the "reader" object of a USB
// adapter): its settings memory, clock, firmware and event memory.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "readers/g3_reader.h"

namespace kwsim {

// Throws std::invalid_argument naming the key that is wrong. `now` is the
// scenario's wall time, the clock's default.
G3ReaderConfig g3ReaderConfig(const nlohmann::json& reader, const std::string& where, double now);

// A settings memory as a reader leaves the factory set up: the serial in
// BCD and binary, the description, 64 or 128 KiB of event memory, times
// with seconds, 3-byte identifiers (mask 0Eh), the anti-vandal address
// E000h.
std::array<uint8_t, G3Reader::kSettingsSize> g3FactorySettings(uint32_t serial, const std::string& description,
                                                               bool eeprom1024);

// `touches` touches of a round of eight checkpoints, one every three to
// nine minutes from `from`, in data format 07 as the settings ask for
// (identifier mask at 6Eh, seconds at 6Dh); the same for the same seed.
std::vector<uint8_t> g3PatrolEvents(const std::array<uint8_t, G3Reader::kSettingsSize>& settings, double from,
                                    uint32_t touches, uint32_t seed);

}  // namespace kwsim
