/*
 * Drives an NvramChip, posing as a DS1996 and once as a DS1995, through a virtual bus, one
 * transaction per helper. Write Scratchpad sets TA and E/S, Read Scratchpad returns them with the
 * scratchpad, and Copy Scratchpad moves T..E into memory only when TA and E/S are repeated
 * exactly. Read Memory streams from any address. Every helper starts with Skip ROM, so each call
 * is a complete exchange and the calls can be chained in any order.
 */
#include "onewire/nvram_chip.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "simulator/onewire/bus_master.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;
using test::readBytes;
using test::transfer;

// These split a target address into TA1 (low byte) and TA2 (high byte), e.g. 013Ch gives 3Ch and
// 01h.
uint8_t lo(uint16_t address) { return static_cast<uint8_t>(address); }
uint8_t hi(uint16_t address) { return static_cast<uint8_t>(address >> 8); }

class NvramChipTest : public ::testing::Test {
protected:
    NvramChipTest() { wire.bus.attach(chip); }

    void writeScratchpad(uint16_t ta, const Bytes& data) {
        test::skipRom(wire.bus);
        transfer(wire.bus, {0x0F, lo(ta), hi(ta)});
        transfer(wire.bus, data);
    }
    // TA1, TA2, E/S and everything after, up to count bytes.
    Bytes readScratchpad(size_t count) {
        test::skipRom(wire.bus);
        wire.bus.touchByte(0xAA);
        return readBytes(wire.bus, count);
    }
    // The chip's answers after the three authorisation bytes.
    Bytes copyScratchpad(uint16_t ta, uint8_t es) {
        test::skipRom(wire.bus);
        transfer(wire.bus, {0x55, lo(ta), hi(ta), es});
        return readBytes(wire.bus, 2);
    }
    Bytes readMemory(uint16_t address, size_t count) {
        test::skipRom(wire.bus);
        transfer(wire.bus, {0xF0, lo(address), hi(address)});
        return readBytes(wire.bus, count);
    }

    test::VirtualBus wire;
    NvramChip chip{NvramChip::kDs1996, 0x000000001996};
};

TEST_F(NvramChipTest, EndingOffsetAndOverflowFollowTheBytesWritten) {
    struct Case {
        uint16_t ta;
        size_t bytes;
        uint8_t es;
    };
    // E/S holds the ending offset in its low five bits and 40h once the write runs past offset
    // 1Fh. For example, 0026h ×2 gives T=6, E=7, so 07h. 013Ch ×4 ends exactly at 1Fh; a fifth
    // byte keeps E at 1Fh and adds 40h, giving 5Fh. 1FFFh ×1 starts and ends at 1Fh.
    for (const Case& c : {Case{0x0026, 2, 0x07}, Case{0x013C, 4, 0x1F}, Case{0x013C, 5, 0x5F},
                          Case{0x0000, 32, 0x1F}, Case{0x0000, 33, 0x5F}, Case{0x1FFF, 1, 0x1F}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ta << " x" << std::dec << c.bytes);
        Bytes scratchpad(32);
        std::iota(scratchpad.begin(), scratchpad.end(), uint8_t{0});
        // The scratchpad is filled with 00h..1Fh first, so bytes the second write does not reach
        // show known values.
        writeScratchpad(0x0000, scratchpad);
        Bytes data(c.bytes);
        std::iota(data.begin(), data.end(), uint8_t{0x80});
        writeScratchpad(c.ta, data);

        const uint8_t t = c.ta & 0x1F;
        // Bytes past the scratchpad's end are dropped, so at most 32 - T bytes land.
        std::copy_n(data.begin(), std::min<size_t>(c.bytes, 32 - t), scratchpad.begin() + t);
        // TA, E/S, the scratchpad from T to its end (not only to E), then FFh.
        Bytes expected(scratchpad.begin() + t, scratchpad.end());
        expected.insert(expected.begin(), {lo(c.ta), hi(c.ta), c.es});
        expected.push_back(0xFF);
        EXPECT_EQ(readScratchpad(expected.size()), expected);
    }
}

TEST_F(NvramChipTest, CopyWithMatchingRegistersWritesTThroughEAndSetsAa) {
    // Page 20h..3Fh is filled with 55h, so the bytes at 25h and 28h must stay untouched around the
    // copied 26h..27h. A successful copy sets AA, turning E/S 07h into 87h.
    chip.load(0x0020, Bytes(32, 0x55));
    writeScratchpad(0x0026, {0xA1, 0xA2});
    EXPECT_EQ(copyScratchpad(0x0026, 0x07), (Bytes{0x00, 0x00}));
    EXPECT_EQ(chip.endingStatus(), 0x87);
    EXPECT_EQ(readMemory(0x0025, 4), (Bytes{0x55, 0xA1, 0xA2, 0x55}));
    // Only a new write clears AA.
    EXPECT_EQ(readScratchpad(3)[2], 0x87);
    writeScratchpad(0x0026, {0xB1});
    // One byte at 26h makes E = 6, and the new write clears AA, giving 06h.
    EXPECT_EQ(chip.endingStatus(), 0x06);
}

TEST_F(NvramChipTest, CopyWithAnyRegisterWrongCopiesNothing) {
    struct Case {
        uint16_t ta;
        uint8_t es;
    };
    // Wrong TA1, wrong TA2, E/S short by one, E/S with AA already set.
    for (const Case& c : {Case{0x0027, 0x07}, Case{0x0126, 0x07}, Case{0x0026, 0x06}, Case{0x0026, 0x87}}) {
        writeScratchpad(0x0026, {0xA1, 0xA2});
        // A refusal answers FFh FFh, leaves E/S at 07h without AA, and leaves memory at its
        // starting 00h.
        EXPECT_EQ(copyScratchpad(c.ta, c.es), (Bytes{0xFF, 0xFF}));
        EXPECT_EQ(chip.endingStatus(), 0x07);
        EXPECT_EQ(chip.memory()[0x26], 0x00);
    }
}

TEST_F(NvramChipTest, ReadMemoryRunsAcrossPagesToTheEndThenReadsFf) {
    // Filling with iota wraps every 256 bytes, so the cell at 001Eh holds 1Eh.
    std::iota(chip.memory().begin(), chip.memory().end(), uint8_t{0});
    chip.load(0x1FFF, {0x77});
    EXPECT_EQ(readMemory(0x001E, 4), (Bytes{0x1E, 0x1F, 0x20, 0x21}));
    // The read past 1FFFh yields FFh. The target register keeps the start address and does not
    // follow the read.
    EXPECT_EQ(readMemory(0x1FFE, 4), (Bytes{0xFE, 0x77, 0xFF, 0xFF}));
    EXPECT_EQ(chip.targetAddress(), 0x1FFE);

    // The DS1995 ends at 07FFh, so a read starting at 0800h gives FFh from its first byte.
    NvramChip ds1995{NvramChip::kDs1995, 0x1995};
    ds1995.load(0x07FF, {0x42});
    wire.bus.detach(chip);
    wire.bus.attach(ds1995);
    EXPECT_EQ(readMemory(0x07FF, 2), (Bytes{0x42, 0xFF}));
    EXPECT_EQ(readMemory(0x0800, 2), (Bytes{0xFF, 0xFF}));
}

TEST_F(NvramChipTest, ResetInsideADataByteKeepsItsBitsAndSetsPf) {
    writeScratchpad(0x0040, {0xC3});
    // The bits go out LSB first and start a second data byte at 41h. The reset in readScratchpad
    // cuts that byte short after three bits.
    for (uint8_t bit : {0, 1, 0}) wire.bus.touchBit(bit);  // 3 bits of 0x02, then the reset cuts it
    const Bytes answer = readScratchpad(5);
    // The partial byte counts, so E moves to 1. PF is 20h, giving 21h.
    EXPECT_EQ(answer[2], 0x21);  // PF, E = 1
    EXPECT_EQ(answer[3], 0xC3);
    EXPECT_EQ(answer[4], 0xFA);  // low 3 bits 010 over the old FFh
    // The partial byte is copied whole.
    EXPECT_EQ(copyScratchpad(0x0040, 0x21)[0], 0x00);
    EXPECT_EQ(chip.memory()[0x41], 0xFA);
}

TEST_F(NvramChipTest, UnknownFunctionCommandIsAnsweredWithFf) {
    test::skipRom(wire.bus);
    // An unknown function command leaves the line high, so every byte the master sends comes back
    // unchanged.
    EXPECT_EQ(transfer(wire.bus, {0x99, 0xFF, 0xFF}), (Bytes{0x99, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace kwsim
