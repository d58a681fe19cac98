#include "foundation/crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/id8.h"

namespace zorvik {
namespace {

// Bit-serial 1-Wire CRC8, the way the chip's shift register computes it.
uint8_t referenceCrc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((crc ^ byte) & 1) != 0;
            crc = static_cast<uint8_t>(crc >> 1);
            if (feedback) crc ^= 0x8C;
            byte = static_cast<uint8_t>(byte >> 1);
        }
    }
    return crc;
}

uint8_t reverseBits8(uint8_t v) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((v >> i) & 1) << (7 - i)));
    return r;
}

// CRC-16/MAXIM by the textbook route: most significant bit first with the
// polynomial 0x8005 on bit-reversed bytes, the result reversed and inverted.
uint16_t referenceCrc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint16_t>(reverseBits8(byte) << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x8005)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    uint16_t reflected = 0;
    for (int i = 0; i < 16; ++i) reflected = static_cast<uint16_t>(reflected | (((crc >> i) & 1) << (15 - i)));
    return static_cast<uint16_t>(~reflected);
}

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Genuine stored identifiers: family, serial most significant byte first, CRC.
const std::array<ID8, 3> kIdentifiers = {{
    {{0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x53}},
    {{0x02, 0x00, 0x00, 0x00, 0x01, 0xB8, 0x1C, 0xA2}},
    {{0x37, 0x00, 0x00, 0x1F, 0x3C, 0x88, 0x05, 0xF6}},
}};

TEST(Crc8, TableMatchesBitSerialRegisterForEveryByteAndRun) {
    for (unsigned v = 0; v < 256; ++v) {
        const uint8_t byte = static_cast<uint8_t>(v);
        EXPECT_EQ(crc8Update(0, byte), referenceCrc8({&byte, 1})) << v;
        EXPECT_EQ(crc8Update(0x5A, byte), crc8Update(0, static_cast<uint8_t>(byte ^ 0x5A))) << v;
    }
    const std::vector<uint8_t> run = bytesOf("1-Wire bus order");
    EXPECT_EQ(crc8(run), referenceCrc8(run));
    EXPECT_EQ(crc8({}), 0);
}

TEST(Crc8, IdentifierCrcIsTakenInBusOrder) {
    for (ID8 id : kIdentifiers) {
        uint8_t bus[8];
        id8ToBusOrder(id, bus);
        const uint8_t expected = referenceCrc8({bus, 7});
        EXPECT_EQ(crc8OfId(id), expected) << id8ToStr(id);
        EXPECT_EQ(crc8OfId(id), id.bytes[7]) << id8ToStr(id);
        // The serial bytes in stored order would give another CRC.
        EXPECT_NE(crc8(std::span<const uint8_t>(id.bytes, 7)), expected) << id8ToStr(id);
    }
    // Running the CRC over all eight bus bytes of a genuine identifier ends in 0.
    uint8_t bus[8];
    id8ToBusOrder(kIdentifiers[1], bus);
    EXPECT_EQ(crc8({bus, 8}), 0);
}

TEST(Crc8, AnyFlippedBitInFamilyOrSerialChangesTheCrc) {
    for (ID8 id : kIdentifiers) {
        const uint8_t original = crc8OfId(id);
        for (int pos = 0; pos < 7; ++pos) {
            for (int bit = 0; bit < 8; ++bit) {
                ID8 changed = id;
                changed.bytes[pos] ^= static_cast<uint8_t>(1u << bit);
                EXPECT_NE(crc8OfId(changed), original) << "byte " << pos << " bit " << bit;
            }
        }
        ID8 otherCrcByte = id;
        otherCrcByte.bytes[7] ^= 0xFF;
        EXPECT_EQ(crc8OfId(otherCrcByte), original);  // byte 7 is not part of it
    }
}

TEST(Crc16, CheckValueAndReferenceAgree) {
    EXPECT_EQ(crc16(bytesOf("123456789")), 0x44C2);
    EXPECT_EQ(crc16({}), 0xFFFF);
    for (std::string_view text : {"", "\x00", "A", "123456789", "guard tour page 7"}) {
        const std::vector<uint8_t> bytes = bytesOf(text);
        EXPECT_EQ(crc16(bytes), referenceCrc16(bytes)) << text;
    }
}

// A 32-byte info page: 30 data bytes, then their CRC16 low byte first.
std::vector<uint8_t> infoPage() {
    std::vector<uint8_t> page(32);
    for (size_t i = 0; i < 30; ++i) page[i] = static_cast<uint8_t>(0x11 * i + 3);
    const uint16_t crc = referenceCrc16({page.data(), 30});
    page[30] = static_cast<uint8_t>(crc & 0xFF);
    page[31] = static_cast<uint8_t>(crc >> 8);
    return page;
}

TEST(Crc16, InfoPageChecksumAtItsLastTwoBytes) {
    std::vector<uint8_t> page = infoPage();
    EXPECT_EQ(calcCrc16(page.data(), 29), page[30] | (page[31] << 8));
    // Over the data and its stored checksum the register ends in the fixed
    // residue 0xB001, whose complement the function returns.
    EXPECT_EQ(calcCrc16(page.data(), 31), 0xFFFF - 0xB001);
    page[17] ^= 0x04;
    EXPECT_NE(calcCrc16(page.data(), 29), page[30] | (page[31] << 8));
}

TEST(Crc16, CoversPositionsZeroThroughWheretoAndNoMoreThan81Bytes) {
    // Exactly 81 bytes on the heap: a read past them trips the address sanitizer.
    std::vector<uint8_t> page(81);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 1);
    EXPECT_EQ(calcCrc16(page.data(), 0), referenceCrc16({page.data(), 1}));
    EXPECT_EQ(calcCrc16(page.data(), 40), referenceCrc16({page.data(), 41}));
    const uint16_t whole = referenceCrc16(page);
    for (uint8_t whereto : {uint8_t{80}, uint8_t{81}, uint8_t{200}, uint8_t{255}}) {
        EXPECT_EQ(calcCrc16(page.data(), whereto), whole) << int{whereto};
    }
    EXPECT_EQ(calcCrc16(nullptr, 29), 0);
}

TEST(Crc, ExportsGiveTheSameChecksums) {
    const std::vector<uint8_t> page = infoPage();
    EXPECT_EQ(CalcCRC16(page.data(), 29), page[30] | (page[31] << 8));
    EXPECT_EQ(CalcCRC16(nullptr, 29), 0);
    EXPECT_EQ(CalcCRC8(&kIdentifiers[0]), 0x53);
    EXPECT_EQ(CalcCRC8(nullptr), 0);
}

}  // namespace
}  // namespace zorvik
