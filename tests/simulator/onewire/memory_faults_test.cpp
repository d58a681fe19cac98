// Faults on demand: each knob makes a chip misbehave the way it says, so
// that library tests can rely on it to show a bad chip.
#include <gtest/gtest.h>

#include <bit>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "onewire/ds1977.h"
#include "onewire/ds1982.h"
#include "onewire/nvram_chip.h"
#include "simulator/onewire/bus_master.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;
using test::readBytes;
using test::transfer;

// DS1996 on a bus with the few transfers the faults need.
class DsMemoryFaults : public ::testing::Test {
protected:
    DsMemoryFaults() { wire.bus.attach(chip); }

    // Writes one byte through the scratchpad and copies it; the chip's answer.
    uint8_t writeByte(uint8_t address, uint8_t value) {
        // Write Scratchpad puts the byte at the scratchpad offset address & 1Fh. Copy Scratchpad
        // then repeats TA1, TA2 and an E/S of address & 1Fh, because after a single byte the
        // ending offset equals the start offset (05h gives 05h, 11h gives 11h). The byte read back
        // is the copy's answer: 00h when accepted, FFh when refused.
        test::skipRom(wire.bus);
        transfer(wire.bus, {0x0F, address, 0x00, value});
        test::skipRom(wire.bus);
        transfer(wire.bus, {0x55, address, 0x00, static_cast<uint8_t>(address & 0x1F)});
        return wire.bus.readByte();
    }
    Bytes readMemory(uint8_t address, size_t count) {
        test::skipRom(wire.bus);
        transfer(wire.bus, {0xF0, address, 0x00});
        return readBytes(wire.bus, count);
    }

    test::VirtualBus wire;
    NvramChip chip{NvramChip::kDs1996, 0x0000F00D};
};

TEST_F(DsMemoryFaults, IgnoredWritesAreAnsweredAsDoneButChangeNothing) {
    // With writes ignored, the copy still answers 00h and sets AA (80h in E/S), yet the cell keeps
    // its starting 00h.
    chip.faults().setWritesIgnored(true);
    EXPECT_EQ(writeByte(0x05, 0x42), 0x00);
    EXPECT_EQ(chip.endingStatus() & 0x80, 0x80);
    EXPECT_EQ(chip.memory()[0x05], 0x00);

    // The EPROM reads back what it held.
    test::VirtualBus wire1982;
    Ds1982 eprom{0x1982};
    wire1982.bus.attach(eprom);
    eprom.faults().setWritesIgnored(true);
    // Write Memory of 00h at address 0, then the CRC byte and a programming pulse. A normal EPROM
    // would read back old AND 00h, which is 00h.
    test::skipRom(wire1982.bus);
    transfer(wire1982.bus, {0x0F, 0x00, 0x00, 0x00});
    wire1982.bus.readByte();
    wire1982.bus.programPulse();
    EXPECT_EQ(wire1982.bus.readByte(), 0xFF);
}

TEST_F(DsMemoryFaults, StuckBitsHoldTheirValueThroughEveryWrite) {
    // Each stuck bit is {address, bit, value}. Bit 3 of 10h is held at 1, so the all-zero cell
    // reads 08h at once. Bit 0 of 11h is held at 0, so a written FFh reads FEh. The copy is still
    // answered as accepted.
    chip.faults().addStuckBit({0x10, 3, 1});
    chip.faults().addStuckBit({0x11, 0, 0});
    EXPECT_EQ(chip.memory()[0x10], 0x08);  // at once
    EXPECT_EQ(writeByte(0x10, 0x00), 0x00);
    EXPECT_EQ(writeByte(0x11, 0xFF), 0x00);
    EXPECT_EQ(readMemory(0x10, 2), (Bytes{0x08, 0xFE}));
    // Loading F7h clears bit 3, but the stuck bit forces it back, giving FFh. 2000h is one past
    // the last DS1996 address, so it is rejected.
    chip.load(0x10, {0xF7});
    EXPECT_EQ(chip.memory()[0x10], 0xFF);
    EXPECT_THROW(chip.faults().addStuckBit({0x2000, 0, 0}), std::out_of_range);

    // With the stuck bits cleared, bit 3 of 10h follows writes again.
    chip.faults().clearStuckBits();
    EXPECT_EQ(writeByte(0x10, 0x00), 0x00);
    EXPECT_EQ(chip.memory()[0x10], 0x00);
}

TEST_F(DsMemoryFaults, CountedFlipsSpoilExactlyTheNextReads) {
    chip.load(0, {0x10, 0x20, 0x30, 0x40});
    // The count covers bytes, not reads. The first two bytes come back with bit 0 flipped
    // (10h→11h, 20h→21h) and the count is then spent, so the second read is clean.
    chip.faults().flipNextReads(2);
    EXPECT_EQ(readMemory(0, 4), (Bytes{0x11, 0x21, 0x30, 0x40}));
    EXPECT_EQ(readMemory(0, 4), (Bytes{0x10, 0x20, 0x30, 0x40}));
}

TEST_F(DsMemoryFaults, SeededFlakyReadsFlipOneBitAsOftenAsAskedAndRepeatPerSeed) {
    // The reference is read before any fault is set. Each call sets the probability and seed,
    // checks that every spoiled byte differs by exactly one bit, and returns the spoiled indices
    // (0..255 fit in a byte).
    const Bytes truth = readMemory(0, 256);
    auto flippedBytes = [&](double probability, uint32_t seed) {
        chip.faults().setFlakyReads(probability, seed);
        const Bytes read = readMemory(0, 256);
        Bytes flips;
        for (size_t i = 0; i < read.size(); ++i) {
            const auto diff = static_cast<uint8_t>(read[i] ^ truth[i]);
            if (diff != 0) {
                EXPECT_EQ(std::popcount(diff), 1) << i;
                flips.push_back(static_cast<uint8_t>(i));
            }
        }
        return flips;
    };
    EXPECT_EQ(flippedBytes(1.0, 1).size(), 256u);
    EXPECT_TRUE(flippedBytes(0.0, 1).empty());
    // At 0.25 about 64 of 256 bytes are expected; the 32..96 window leaves room for the seed. The
    // same seed must spoil the same bytes, and a different seed must spoil others.
    const Bytes some = flippedBytes(0.25, 7);
    EXPECT_GT(some.size(), 32u);
    EXPECT_LT(some.size(), 96u);
    EXPECT_EQ(flippedBytes(0.25, 7), some);
    EXPECT_NE(flippedBytes(0.25, 8), some);
}

TEST_F(DsMemoryFaults, UnstablePageReadsDifferentlyEveryTime) {
    chip.load(0x20, {0x5A});
    chip.faults().setUnstablePage(1);
    // The three bytes from 1Fh span page 0 (1Fh) and page 1 (20h, 21h). Only the byte at 20h has
    // to read wrong and differ between reads; both neighbours must read the same each time.
    const Bytes first = readMemory(0x1F, 3);
    const Bytes second = readMemory(0x1F, 3);
    EXPECT_NE(first[1], 0x5A);
    EXPECT_NE(second[1], 0x5A);
    EXPECT_NE(first[1], second[1]);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[2], second[2]);
    chip.faults().setUnstablePage(std::nullopt);
    EXPECT_EQ(readMemory(0x20, 1)[0], 0x5A);
}

// On the DS1977 the page CRC tells the two read faults apart: a flip on the
// wire breaks it, an unstable cell does not.
TEST(DsMemoryFaultsCrc, WireFlipsBreakThePageCrcUnstableCellsDoNot) {
    test::VirtualBus wire;
    Ds1977 chip{0x1977};
    wire.bus.attach(chip);
    std::iota(chip.memory().begin(), chip.memory().begin() + 64, uint8_t{0});
    // Command 69h at address 0, eight 00h bytes, a strong pullup, then 66 bytes: the 64-byte page
    // followed by two CRC bytes.
    auto readPage = [&] {
        test::skipRom(wire.bus);
        transfer(wire.bus, {0x69, 0x00, 0x00});
        transfer(wire.bus, Bytes(8, 0x00));
        wire.bus.strongPullup(5);
        return readBytes(wire.bus, 66);
    };
    const uint8_t head[] = {0x69, 0x00, 0x00};
    // The CRC16 runs over the three command bytes plus the 66 bytes read. It holds when the result
    // equals the residue.
    auto crcHolds = [&](const Bytes& page) { return test::crc16Serial(test::concat({head, page})) == test::kCrc16Residue; };

    const Bytes clean = readPage();
    EXPECT_TRUE(crcHolds(clean));
    chip.faults().flipNextReads(1);
    EXPECT_FALSE(crcHolds(readPage()));

    // An unstable cell changes the value the chip sends, and the chip's CRC covers that value, so
    // both reads pass even though byte 0 differs.
    chip.faults().setUnstablePage(0);
    const Bytes first = readPage();
    const Bytes second = readPage();
    EXPECT_TRUE(crcHolds(first));
    EXPECT_TRUE(crcHolds(second));
    EXPECT_NE(first[0], second[0]);
}

}  // namespace
}  // namespace kwsim
