#include "devices/g3_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/precondition.h"

namespace zorvik {
namespace {

using Block = std::array<uint8_t, kG3SettingsSize>;

// Every decode sets the description's length.
rSensor sensorWithDescription() {
    rSensor s{};
    s.Description[0] = 32;
    return s;
}

bool sameSensor(const rSensor& a, const rSensor& b) { return std::memcmp(&a, &b, sizeof(rSensor)) == 0; }

// One field at a time, alone in an otherwise zero block: the decode must
// give that field its value and leave every other field as it was, which
// catches wrong addresses, widths and byte orders.
TEST(SettingsBlock, DecodesEveryFieldAtItsAddress) {
    struct Case {
        std::string field;
        std::size_t address;
        std::vector<uint8_t> bytes;
        std::function<void(rSensor&)> expect;
    };
    const Case cases[] = {
        {"Serial, binary copy (12345678)", 0x0C, {0x4E, 0x61, 0xBC, 0x00}, [](rSensor& s) { s.Serial = 12345678; }},
        {"Serial never negative", 0x0C, {0xFF, 0xFF, 0xFF, 0xFF}, [](rSensor& s) { s.Serial = 4294967295; }},
        {"Serial's BCD copy ignored", 0x08, {0x12, 0x34, 0x56, 0x78}, [](rSensor&) {}},
        {"MaxAddress, bits 16-23 and 8-15", 0x30, {0x01, 0xF0}, [](rSensor& s) { s.MaxAddress = 0x01F000; }},
        {"MaxCapacity, high byte first", 0x32, {0x12, 0x34}, [](rSensor& s) { s.MaxCapacity = 0x1234; }},
        {"Battery", 0x34, {0x9A}, [](rSensor& s) { s.Battery = 0x9A; }},
        {"Touch, 24 bits low byte first", 0x35, {0x01, 0x02, 0x03}, [](rSensor& s) { s.Touch = 0x030201; }},
        {"TransferChip, low byte first", 0x38, {0x01, 0x02}, [](rSensor& s) { s.TransferChip = 0x0201; }},
        {"TransferKWD, low byte first", 0x3A, {0x03, 0x04}, [](rSensor& s) { s.TransferKWD = 0x0403; }},
        {"WakeUps, low byte first", 0x3C, {0x05, 0x06}, [](rSensor& s) { s.WakeUps = 0x0605; }},
        {"LowTemparatureSTOP", 0x3E, {0xF6}, [](rSensor& s) { s.LowTemparatureSTOP = 0xF6; }},
        {"HighTemperatureSTOP", 0x3F, {0x46}, [](rSensor& s) { s.HighTemperatureSTOP = 0x46; }},
        {"AntiVandalPoints, low byte first", 0x60, {0x01, 0x02}, [](rSensor& s) { s.AntiVandalPoints = 0x0201; }},
        {"AntiVandalMaxPoints, high byte first", 0x62, {0x01, 0x02},
         [](rSensor& s) { s.AntiVandalMaxPoints = 0x0102; }},
        {"AntiVandalQuarantieLost, nonzero", 0x64, {0x80}, [](rSensor& s) { s.AntiVandalQuarantieLost = 1; }},
        {"EEPROM1024 = 1", 0x65, {0x01}, [](rSensor& s) { s.EEPROM1024 = 1; }},
        {"EEPROM1024 only for 1", 0x65, {0x02}, [](rSensor&) {}},
        {"AntiVandalAddress, high byte first", 0x66, {0xE0, 0x01},
         [](rSensor& s) { s.AntiVandalAddress = 0xE001; }},
        {"Quorvan, 24 bits high byte first", 0x68, {0x12, 0x34, 0x56}, [](rSensor& s) { s.Quorvan = 0x123456; }},
        {"byte 0x6B ignored", 0x6B, {0x01}, [](rSensor&) {}},
        {"Lock", 0x6C, {0x5A}, [](rSensor& s) { s.Lock = 0x5A; }},
        {"Seconds, nonzero", 0x6D, {0x05}, [](rSensor& s) { s.Seconds = 1; }},
        {"UseBitsID as stored", 0x6E, {0x8E}, [](rSensor& s) { s.UseBitsID = 0x8E; }},
        {"DataChip = 0x1F", 0x6F, {0x1F}, [](rSensor& s) { s.DataChip = 1; }},
        {"DataChip only for 0x1F", 0x6F, {0x01}, [](rSensor&) {}},
        {"LowCapacityAddress, bits 16-23 and 8-15", 0x70, {0x12, 0x34},
         [](rSensor& s) { s.LowCapacityAddress = 0x123400; }},
        {"LowCapacityCount, high byte first", 0x72, {0x12, 0x34}, [](rSensor& s) { s.LowCapacityCount = 0x1234; }},
        {"Volume", 0x74, {0x07}, [](rSensor& s) { s.Volume = 7; }},
        {"KeypadDigits", 0x75, {0x04}, [](rSensor& s) { s.KeypadDigits = 4; }},
        {"LowTemperatureWarning", 0x76, {0xFB}, [](rSensor& s) { s.LowTemperatureWarning = 0xFB; }},
        {"HighTemperatureWarning", 0x77, {0x3C}, [](rSensor& s) { s.HighTemperatureWarning = 0x3C; }},
        {"bytes 0x78-0x7F ignored", 0x78, {1, 2, 3, 4, 5, 6, 7, 8}, [](rSensor&) {}},
    };
    for (const Case& c : cases) {
        Block block{};
        std::copy(c.bytes.begin(), c.bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(c.address));
        rSensor expected = sensorWithDescription();
        c.expect(expected);
        rSensor sensor{};
        decodeSettingsBlock(sensor, block, true);
        EXPECT_TRUE(sameSensor(sensor, expected)) << c.field;
    }
}

TEST(SettingsBlock, DecodesTheEightAntiVandalEntries) {
    Block block{};
    for (uint8_t k = 0; k < 8; ++k) {
        const std::size_t at = 0x40 + 4u * k;
        block[at] = static_cast<uint8_t>(0x10 + k);      // setting
        block[at + 1] = static_cast<uint8_t>(k + 1);     // counter, low byte
        block[at + 2] = static_cast<uint8_t>(0xA0 + k);  // counter, high byte
        block[at + 3] = 0xEE;                            // not used
    }
    rSensor sensor{};
    decodeSettingsBlock(sensor, block, true);
    rSensor expected = sensorWithDescription();
    for (uint8_t k = 0; k < 8; ++k) {
        expected.AntiVandal[k] = static_cast<uint8_t>(0x10 + k);
        expected.AntiVandalCount[k] = static_cast<uint16_t>((0xA0 + k) << 8 | (k + 1));
    }
    EXPECT_TRUE(sameSensor(sensor, expected));
}

TEST(SettingsBlock, FirmwareAndUsedBytesComeFromChipBlocksOnly) {
    Block block{};
    block[0x00] = 0x81;
    block[0x08] = 0x34;
    block[0x09] = 0x12;
    for (const bool readerAttached : {false, true}) {
        rSensor sensor{};
        sensor.Hardware = 3;
        sensor.Firmware = 7;
        sensor.UsedBytes = 99;
        decodeSettingsBlock(sensor, block, readerAttached);
        EXPECT_EQ(sensor.Firmware, readerAttached ? 7 : 0x81) << readerAttached;
        EXPECT_EQ(sensor.UsedBytes, readerAttached ? 99 : 0x1234) << readerAttached;
        EXPECT_EQ(sensor.Hardware, 3) << readerAttached;
    }
}

TEST(SettingsBlock, DescriptionKeepsAllThirtyTwoCharacters) {
    Block block{};
    const std::string text = "Gate 4, north";  // the rest of the field stays NUL
    std::copy(text.begin(), text.end(), block.begin() + 0x10);
    block[0x2F] = '!';
    block[0x30] = 'X';  // MaxAddress, not the description
    rSensor sensor{};
    std::fill(std::begin(sensor.Description), std::end(sensor.Description), uint8_t{0x55});
    decodeSettingsBlock(sensor, block, true);
    EXPECT_EQ(sensor.Description[0], 32);
    EXPECT_TRUE(std::equal(block.begin() + 0x10, block.begin() + 0x30, sensor.Description + 1));
}

TEST(SettingsBlock, RefusesShortBlocksAndReadsTheFirst128Bytes) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{127}}) {
        const std::vector<uint8_t> shortBlock(size, 0x11);
        rSensor sensor{};
        try {
            decodeSettingsBlock(sensor, shortBlock, false);
            ADD_FAILURE() << size << " bytes accepted";
        } catch (const PreconditionError& e) {
            EXPECT_STREQ(e.what(), "G3_DecodeInternalEEPROM too small input buffer.");
        }
        EXPECT_TRUE(sameSensor(sensor, rSensor{})) << size;
    }
    std::vector<uint8_t> longer(200, 0xFF);
    std::fill(longer.begin(), longer.begin() + kG3SettingsSize, uint8_t{0});
    rSensor sensor{};
    decodeSettingsBlock(sensor, longer, true);
    EXPECT_TRUE(sameSensor(sensor, sensorWithDescription()));
}

}  // namespace
}  // namespace zorvik
