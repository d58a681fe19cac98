#include "onewire/ds1982.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "simulator/onewire/bus_master.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;
using test::crc8Serial;
using test::readBytes;
using test::transfer;

class Ds1982Test : public ::testing::Test {
protected:
    Ds1982Test() { wire.bus.attach(chip); }

    // Starts Write Memory at address with its first data byte; the chip's
    // CRC is next on the line.
    void writeMemory(uint8_t address, uint8_t data) {
        test::skipRom(wire.bus);
        transfer(wire.bus, {0x0F, address, 0x00, data});
    }

    test::VirtualBus wire;
    Ds1982 chip{0x000000001982};
};

TEST_F(Ds1982Test, ReadMemoryGuardsCommandAndDataWithCrc8s) {
    std::iota(chip.memory().begin(), chip.memory().end(), uint8_t{0x80});
    test::skipRom(wire.bus);
    transfer(wire.bus, {0xF0, 0x70, 0x00});
    const uint8_t headerCrc = wire.bus.readByte();
    EXPECT_EQ(crc8Serial(Bytes{0xF0, 0x70, 0x00, headerCrc}), 0);

    // Data to the end of memory, the CRC8 of all of them, then FFh.
    const Bytes answer = readBytes(wire.bus, 16 + 1 + 1);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 16), Bytes(chip.memory().begin() + 0x70, chip.memory().end()));
    EXPECT_EQ(crc8Serial(Bytes(answer.begin(), answer.begin() + 17)), 0);
    EXPECT_EQ(answer.back(), 0xFF);

    // Beyond the memory the chip stays silent.
    test::skipRom(wire.bus);
    EXPECT_EQ(transfer(wire.bus, {0xF0, 0x80, 0x00, 0xFF, 0xFF}), (Bytes{0xF0, 0x80, 0x00, 0xFF, 0xFF}));
}

TEST_F(Ds1982Test, ProgrammingOnlyClearsBitsAndSeedsLaterCrcsWithTheAddress) {
    chip.load(0x10, {0xF0, 0xFF});
    writeMemory(0x10, 0x3C);
    const uint8_t firstCrc = wire.bus.readByte();
    EXPECT_EQ(crc8Serial(Bytes{0x0F, 0x10, 0x00, 0x3C, firstCrc}), 0);
    wire.bus.programPulse();
    EXPECT_EQ(wire.bus.readByte(), 0x30);  // old AND new

    // The next byte goes to 11h; its CRC starts from 11h, not from the
    // command.
    wire.bus.touchByte(0x81);
    const uint8_t secondCrc = wire.bus.readByte();
    EXPECT_EQ(crc8Serial(Bytes{0x81, secondCrc}, 0x11), 0);
    wire.bus.programPulse();
    EXPECT_EQ(wire.bus.readByte(), 0x81);

    // Ones written over zeros stay zeros.
    writeMemory(0x10, 0xFF);
    wire.bus.readByte();
    wire.bus.programPulse();
    EXPECT_EQ(wire.bus.readByte(), 0x30);
    EXPECT_EQ(chip.memory()[0x10], 0x30);
    EXPECT_EQ(chip.memory()[0x11], 0x81);
}

TEST_F(Ds1982Test, WithoutAPulseNothingIsProgrammed) {
    chip.load(0x20, {0xFF});
    writeMemory(0x20, 0x00);
    wire.bus.readByte();  // CRC
    EXPECT_EQ(wire.bus.readByte(), 0xFF);
    EXPECT_EQ(chip.memory()[0x20], 0xFF);

    // A pulse outside Write Memory programs nothing either.
    test::skipRom(wire.bus);
    wire.bus.programPulse();
    EXPECT_EQ(chip.memory()[0x20], 0xFF);
}

TEST_F(Ds1982Test, StatusMemoryCommandsAreNotAnswered) {
    for (uint8_t command : {0xAA, 0x55, 0xC3}) {
        test::skipRom(wire.bus);
        EXPECT_EQ(transfer(wire.bus, {command, 0x00, 0x00, 0xFF, 0xFF}), (Bytes{command, 0x00, 0x00, 0xFF, 0xFF}));
    }
}

}  // namespace
}  // namespace kwsim
