// The ROM layer every device shares, seen from the master: search order,
// match, skip, read and resume.
#include "onewire/device.h"

#include <gtest/gtest.h>

#include <vector>

#include "onewire/ds1977.h"
#include "onewire/ds1982.h"
#include "onewire/ds1990a.h"
#include "onewire/nvram_chip.h"
#include "simulator/onewire/bus_master.h"

namespace kwsim {
namespace {

using test::readBytes;
using test::transfer;

// One chip of each family, attached out of order, and a second DS1996
// whose serial differs from the first in serial bits 0 and 1.
class RomLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (OneWireDevice* device : std::vector<OneWireDevice*>{&ds1977, &ds1990a, &ds1996b, &ds1982, &ds1995, &ds1996a}) {
            bus.attach(*device);
        }
        ds1996a.load(0, {0x11, 0x12});
        ds1996b.load(0, {0x21, 0x22});
        ds1995.load(0, {0x31, 0x32});
    }

    // Reads memory from 0 of whatever is selected (DS1995/96 Read Memory).
    std::vector<uint8_t> readMemoryStart() {
        transfer(bus, {0xF0, 0x00, 0x00});
        return readBytes(bus, 2);
    }

    test::VirtualBus wire;
    Bus& bus = wire.bus;
    NvramChip ds1996a{NvramChip::kDs1996, 0x000000000001};
    NvramChip ds1996b{NvramChip::kDs1996, 0x000000000002};
    NvramChip ds1995{NvramChip::kDs1995, 0x000000000001};
    Ds1990a ds1990a{0x000000000001};
    Ds1982 ds1982{0x000000000001};
    Ds1977 ds1977{0x000000000001};
};

TEST_F(RomLayerTest, SearchFindsEveryDeviceOnceInAscendingBitReversedOrder) {
    // An even family comes before an odd one; within a family the serial
    // decides the same way (serial 2 has bit 0 clear, so it precedes 1).
    const std::vector<Rom> expected = {ds1996b.rom(), ds1996a.rom(), ds1995.rom(),
                                       ds1990a.rom(), ds1982.rom(),  ds1977.rom()};
    EXPECT_EQ(test::searchAll(bus), expected);
}

TEST_F(RomLayerTest, SearchSelectsTheDeviceItEndsOnAndDropsTheRest) {
    // The first pass ends on DS1996 serial 2; both DS1996 answer Read Memory,
    // so a mix would show if the other had stayed selected.
    ASSERT_TRUE(bus.reset());
    bus.touchByte(0xF0);
    const Rom& rom = ds1996b.rom();
    for (int i = 0; i < 64; ++i) {
        bus.touchBit(1);
        bus.touchBit(1);
        bus.touchBit((rom[i / 8] >> (i % 8)) & 1);
    }
    EXPECT_TRUE(ds1996b.selected());
    EXPECT_FALSE(ds1996a.selected());
    EXPECT_EQ(readMemoryStart(), (std::vector<uint8_t>{0x21, 0x22}));
}

TEST_F(RomLayerTest, MatchRomSelectsOnlyTheNamedDevice) {
    test::matchRom(bus, ds1995.rom());
    EXPECT_EQ(readMemoryStart(), (std::vector<uint8_t>{0x31, 0x32}));

    // A ROM nobody has: everyone drops out and the line stays high.
    Rom absent = ds1996a.rom();
    absent[6] ^= 0x80;
    test::matchRom(bus, absent);
    EXPECT_EQ(readMemoryStart(), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(RomLayerTest, ResumeReselectsOnlyTheLastMatchedDevice) {
    test::matchRom(bus, ds1996a.rom());
    ASSERT_TRUE(bus.reset());
    bus.touchByte(0xA5);
    EXPECT_TRUE(ds1996a.selected());
    EXPECT_FALSE(ds1996b.selected());
    EXPECT_EQ(readMemoryStart(), (std::vector<uint8_t>{0x11, 0x12}));

    // Skip ROM addresses everyone and so leaves nobody to resume.
    test::skipRom(bus);
    ASSERT_TRUE(bus.reset());
    bus.touchByte(0xA5);
    EXPECT_FALSE(ds1996a.selected());
}

TEST_F(RomLayerTest, ReadRomFromTwoDevicesGivesTheirAndWhichFailsTheCrc) {
    for (OneWireDevice* device : std::vector<OneWireDevice*>{&ds1977, &ds1990a, &ds1982, &ds1995}) {
        bus.detach(*device);
    }
    ASSERT_TRUE(bus.reset());
    bus.touchByte(0x33);
    const std::vector<uint8_t> mixed = readBytes(bus, 8);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(mixed[i], ds1996a.rom()[i] & ds1996b.rom()[i]) << i;
    EXPECT_NE(test::crc8Serial(mixed), 0);
}

// Single devices: Read ROM and Skip ROM each lead to the function layer.
TEST(RomLayerSingle, ReadRomAndSkipRomSelectTheOnlyDevice) {
    test::VirtualBus wire;
    NvramChip chip{NvramChip::kDs1996, 0x00A1B2C3D4E5};
    chip.load(0, {0x5A});
    wire.bus.attach(chip);

    ASSERT_TRUE(wire.bus.reset());
    wire.bus.touchByte(0x33);
    const std::vector<uint8_t> rom = readBytes(wire.bus, 8);
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), chip.rom().begin()));
    EXPECT_EQ(transfer(wire.bus, {0xF0, 0x00, 0x00, 0xFF}).back(), 0x5A);

    test::skipRom(wire.bus);
    EXPECT_EQ(transfer(wire.bus, {0xF0, 0x00, 0x00, 0xFF}).back(), 0x5A);
}

TEST(RomLayerSingle, UnknownRomCommandLeavesTheDeviceIdle) {
    test::VirtualBus wire;
    NvramChip chip{NvramChip::kDs1996, 1};
    wire.bus.attach(chip);
    for (uint8_t command : {0x3C, 0x69, 0xEC, 0x0F}) {  // overdrive and alarm search are not modelled
        ASSERT_TRUE(wire.bus.reset());
        wire.bus.touchByte(command);
        EXPECT_FALSE(chip.selected()) << int{command};
        // Idle devices stay silent even for a ROM command's worth of reads.
        EXPECT_EQ(readBytes(wire.bus, 8), std::vector<uint8_t>(8, 0xFF));
    }
}

TEST(RomLayerSingle, Ds1990aAnswersItsRomAndReadsFfOnceSelected) {
    test::VirtualBus wire;
    Ds1990a button{0x0000DEADBEEF};
    wire.bus.attach(button);
    EXPECT_EQ(test::searchAll(wire.bus), std::vector<Rom>{button.rom()});
    EXPECT_TRUE(button.selected());
    EXPECT_EQ(transfer(wire.bus, {0xF0, 0x00, 0x00, 0xFF, 0xFF}), (std::vector<uint8_t>{0xF0, 0x00, 0x00, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace kwsim
