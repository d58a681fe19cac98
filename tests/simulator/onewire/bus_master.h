// A 1-Wire master for the bus tests, written from the master's side and
// independent of the chip models: ROM selection, the standard search, byte
// transfers and bit-serial CRC registers to check what chips send.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "onewire/bus.h"
#include "platform/clock.h"
#include "sim_time.h"

namespace kwsim::test {

// The master's CRC8 shift register, preloaded with seed. Over data and the
// CRC the chip sent for it, it ends at 0.
inline uint8_t crc8Serial(std::span<const uint8_t> bytes, uint8_t seed = 0) {
    uint8_t crc = seed;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = static_cast<uint8_t>((crc >> 1) ^ (feedback ? 0x8C : 0));
        }
    }
    return crc;
}

// The master's CRC16 shift register (not complemented). Over data and the
// two inverted CRC bytes the chip sent for it, it ends at B001h.
inline uint16_t crc16Serial(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = static_cast<uint16_t>((crc >> 1) ^ (feedback ? 0xA001 : 0));
        }
    }
    return crc;
}
inline constexpr uint16_t kCrc16Residue = 0xB001;

inline std::vector<uint8_t> concat(std::initializer_list<std::span<const uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (auto part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes every byte and returns what the line carried.
inline std::vector<uint8_t> transfer(Bus& bus, std::span<const uint8_t> bytes) {
    std::vector<uint8_t> line;
    for (uint8_t byte : bytes) line.push_back(bus.touchByte(byte));
    return line;
}
inline std::vector<uint8_t> transfer(Bus& bus, std::initializer_list<uint8_t> bytes) {
    return transfer(bus, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}
inline std::vector<uint8_t> readBytes(Bus& bus, size_t count) {
    return transfer(bus, std::vector<uint8_t>(count, 0xFF));
}

inline void matchRom(Bus& bus, const Rom& rom) {
    ASSERT_TRUE(bus.reset());
    bus.touchByte(0x55);
    transfer(bus, rom);
}
inline void skipRom(Bus& bus) {
    ASSERT_TRUE(bus.reset());
    bus.touchByte(0xCC);
}

// The standard search: at each discrepancy take 0 first; the next pass
// repeats the path up to the last discrepancy, takes 1 there and 0 after.
inline std::vector<Rom> searchAll(Bus& bus) {
    std::vector<Rom> found;
    int lastDiscrepancy = -1;
    Rom previous{};
    do {
        if (!bus.reset()) return found;
        bus.touchByte(0xF0);
        Rom rom{};
        int lastZero = -1;
        for (int i = 0; i < 64; ++i) {
            const uint8_t bit = bus.touchBit(1);
            const uint8_t complement = bus.touchBit(1);
            if (bit == 1 && complement == 1) {
                ADD_FAILURE() << "no device answered at ROM bit " << i;
                return found;
            }
            uint8_t choice = bit;
            if (bit == 0 && complement == 0) {
                choice = i < lastDiscrepancy ? (previous[i / 8] >> (i % 8)) & 1 : (i == lastDiscrepancy ? 1 : 0);
                if (choice == 0) lastZero = i;
            }
            rom[i / 8] |= static_cast<uint8_t>(choice << (i % 8));
            bus.touchBit(choice);
        }
        found.push_back(rom);
        previous = rom;
        lastDiscrepancy = lastZero;
    } while (lastDiscrepancy >= 0);
    return found;
}

// A bus on virtual time.
struct VirtualBus {
    zorvik::VirtualClock clock;
    SimTime time{clock};
    Bus bus{time};
};

}  // namespace kwsim::test
