// The G3 reader's settings memory: 128 bytes of internal EEPROM holding the
// reader's identity, configuration and counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zorvik.h"

namespace zorvik {

inline constexpr std::size_t kG3SettingsSize = 128;

// Decodes the first 128 bytes of `block` into the reader record. Multi-byte
// fields follow the memory's own byte orders (counters low byte first,
// limits and addresses high byte first); Serial is the 32-bit binary copy at
// 0x0C, never negative. Description receives all 32 characters at 0x10 with
// the length 32, NULs included: the setup always writes exactly 32
// characters, so the host gets back byte for byte what it wrote.
//
// A block read from a chip (no reader attached) starts with the firmware
// version and holds the number of used bytes at 0x08 (low byte first); with
// a reader attached those bytes are the password and the BCD serial, and
// Firmware and UsedBytes keep their values. Hardware is never written here.
//
// Throws PreconditionError when the block is shorter than 128 bytes.
void decodeSettingsBlock(rSensor& sensor, std::span<const uint8_t> block, bool readerAttached);

}  // namespace zorvik
