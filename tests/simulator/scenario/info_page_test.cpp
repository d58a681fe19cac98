/*
 * Checks the info pages that go in page 0 of a chip, and the transfer chip image built around
 * them. Each page is a body followed by its CRC16, low byte first, which is checked against
 * referenceCrc16, a separate bit-serial computation. standardInfoPage and zrbInfoPage are compared
 * with hand-assembled bodies and are also given arguments that no chip holds. transferChipImage is
 * checked for its layout, its chip size and its stream limit, and for refusing unknown families
 * and purposes.
 */
#include "scenario/info_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/scenario/date_values.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes zeros(size_t n) { return Bytes(n, 0x00); }

// Bytes that the pages hold verbatim; kZrbs1 begins with the five bytes of kVarno.
const Bytes kKwc = {0x4B, 0x57, 0x43};
const Bytes kVarno = {0x56, 0x41, 0x52, 0x4E, 0x4F};
const Bytes kZrbs1 = {0x56, 0x41, 0x52, 0x4E, 0x4F, 0x20, 0x5A, 0x52, 0x42, 0x53, 0x31, 0x20};

// 2014-12-24 08:30:00, a Wednesday.
const Bytes kTime5 = {0x00, 0x30, 0x08, 0xA4, 0x72};
// BCD seconds, minutes, hours, day, weekday, month and two-digit year. kTime5 is the five-byte
// form that the standard page also carries.
const Bytes kTime7 = {0x00, 0x30, 0x08, 0x24, 0x03, 0x12, 0x14};

// CRC-16/MAXIM shifted out bit by bit, as the chip's register does.
uint16_t referenceCrc16(const uint8_t* bytes, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            // Takes each byte least significant bit first; the feedback bit is the input bit XOR
            // the register's low bit.
            const bool feedback = ((bytes[i] >> bit) ^ crc) & 1;
            crc = static_cast<uint16_t>(crc >> 1);
            // 0xA001 is the bit-reversed polynomial, as a right-shifting register needs.
            if (feedback) crc ^= 0xA001;
        }
    }
    // The register starts at 0 and is inverted at the end.
    return static_cast<uint16_t>(~crc);
}

// The page holds `body` and then the CRC16 of it, low byte first.
void expectSealedPage(const Bytes& page, const Bytes& body, const std::string& what) {
    // The page must be exactly the body plus two CRC bytes, so any zero padding belongs in the
    // expected body.
    ASSERT_EQ(page.size(), body.size() + 2) << what;
    EXPECT_EQ(Bytes(page.begin(), page.end() - 2), body) << what;
    const uint16_t crc = referenceCrc16(body.data(), body.size());
    // CRC low byte first.
    EXPECT_EQ(page[body.size()], crc & 0xFF) << what;
    EXPECT_EQ(page[body.size() + 1], crc >> 8) << what;
}

TEST(InfoPage, StandardPageWritesEveryFieldAndZerosTheRest) {
    struct Case {
        std::string what;
        uint8_t length, purpose;
        uint16_t end, max;
        std::optional<double> time;
        Bytes body;
    };
    // Standard body, as in the first case: the three kKwc bytes, then the end address and the
    // maximum, both little-endian (0020h gives 20h 00h), then a key byte (5Ah for purpose 3, AAh
    // for 2, 00h for 1) and a zero. After those come the five time bytes or zeros, kVarno, 00h 00h
    // 01h, the seven time bytes or zeros, and 54h. That makes 30 bytes, and the CRC brings it to
    // 32; a 64-byte page adds 32 zeros before the CRC.
    const Case cases[] = {
        {"time chip", 32, 3, 0x0020, 0x2000, dateTime(2014, 12, 24, 8, 30, 0),
         cat({kKwc, {0x20, 0x00, 0x00, 0x20, 0x5A, 0x00}, kTime5, kVarno, {0x00, 0x00, 0x01}, kTime7,
              {0x54}})},
        {"copy chip half full, 64-byte page", 64, 2, 0x1010, 0x2000, std::nullopt,
         cat({kKwc, {0x10, 0x10, 0x00, 0x20, 0xAA}, zeros(6), kVarno, {0x00, 0x00, 0x01}, zeros(7), {0x54},
              zeros(32)})},
        {"new transfer chip on a DS1977", 64, 1, 0x0040, 0x7FC0, std::nullopt,
         cat({kKwc, {0x40, 0x00, 0xC0, 0x7F, 0x00}, zeros(6), kVarno, {0x00, 0x00, 0x01}, zeros(7), {0x54},
              zeros(32)})},
    };
    for (const Case& c : cases) {
        expectSealedPage(standardInfoPage(c.length, c.purpose, c.end, c.max, c.time), c.body, c.what);
    }
}

TEST(InfoPage, StandardPageRefusesWhatNoChipHolds) {
    const double t = dateTime(2014, 12, 24, 8, 30, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        uint8_t length, purpose;
        uint16_t end, max;
        std::optional<double> time;
    };
    // The end address must lie from the page length up to the maximum. So 31 on a 32-byte page and
    // 32 on a 64-byte page are too low, and 2001h over a maximum of 2000h is too high.
    const Case cases[] = {
        {40, 1, 40, 0x2000, std::nullopt},  // page length
        {32, 0, 32, 0x2000, std::nullopt},  // purposes without a standard page
        {32, 4, 32, 0x2000, std::nullopt},
        {32, 5, 32, 0x2000, t},
        {32, 3, 32, 0x2000, std::nullopt},  // time chip without a time
        {32, 3, 32, 0x2000, nan},
        {32, 1, 32, 0x2000, t},             // transfer chip with one
        {32, 1, 31, 0x2000, std::nullopt},  // end before the data area
        {64, 1, 32, 0x2000, std::nullopt},
        {32, 1, 0x2001, 0x2000, std::nullopt},  // end past the maximum
    };
    for (const Case& c : cases) {
        EXPECT_THROW(standardInfoPage(c.length, c.purpose, c.end, c.max, c.time), std::invalid_argument)
            << int{c.length} << ' ' << int{c.purpose} << ' ' << c.end;
    }
}

TEST(InfoPage, ZrbPageHoldsTypeIdAndDataBeforeTheCrc) {
    const std::array<uint8_t, 4> id = {0x01, 0x02, 0x03, 0x04};
    const Bytes idBytes(id.begin(), id.end());
    struct Case {
        std::string what;
        uint8_t length, type;
        Bytes data;
        Bytes body;
    };
    // ZRB body: the twelve kZrbs1 bytes, the type, the four id bytes and the data, then zeros up
    // to the CRC. Data may run to byte 29 on a 32-byte page (13 bytes, 17 + 13 = 30) and only to
    // byte 31 on a 64-byte page (15 bytes), where zeros then fill up to the CRC at byte 62.
    const Case cases[] = {
        {"relay chip, relay value 1", 32, 0x2A, {0x01}, cat({kZrbs1, {0x2A}, idBytes, {0x01}, zeros(12)})},
        {"time chip", 64, 0xCA, kTime5, cat({kZrbs1, {0xCA}, idBytes, kTime5, zeros(40)})},
        {"type 0xBB carries no data", 32, 0xBB, {}, cat({kZrbs1, {0xBB}, idBytes, zeros(13)})},
        {"used size 0x1234 up to byte 29", 32, 0xBC, cat({{0x34, 0x12}, Bytes(11, 0x77)}),
         cat({kZrbs1, {0xBC}, idBytes, {0x34, 0x12}, Bytes(11, 0x77)})},
        {"15 data bytes up to byte 31", 64, 0xAA, Bytes(15, 0x77),
         cat({kZrbs1, {0xAA}, idBytes, Bytes(15, 0x77), zeros(30)})},
    };
    for (const Case& c : cases) expectSealedPage(zrbInfoPage(c.length, c.type, id, c.data), c.body, c.what);

    // 17 + 14 = 31 would reach byte 30, where the CRC starts.
    EXPECT_THROW(zrbInfoPage(32, 0xBC, id, Bytes(14, 0x77)), std::invalid_argument);  // into the CRC
    // 17 + 16 = 33 runs past byte 31, even though a 64-byte page has room.
    EXPECT_THROW(zrbInfoPage(64, 0xBC, id, Bytes(16, 0x77)), std::invalid_argument);  // past byte 31
    // 48 is neither of the page lengths, 32 or 64.
    EXPECT_THROW(zrbInfoPage(48, 0xBB, id), std::invalid_argument);
}

TEST(InfoPageTransferChip, ImageIsInfoPageThenStreamThenErasedBytes) {
    const Bytes stream = {0xA5, 0x01, 0x02};
    struct Case {
        uint8_t family, purpose;
        size_t size;
        uint8_t key;
    };
    // Key byte 00h for transfer and AAh for copy; the image is the whole chip, 2048 or 8192 bytes.
    const Case cases[] = {{kFamilyDs1995, kPurposeTransfer, 2048, 0x00},
                          {kFamilyDs1996, kPurposeCopy, 8192, 0xAA}};
    for (const Case& c : cases) {
        const Bytes image = transferChipImage(c.family, stream, c.purpose);
        ASSERT_EQ(image.size(), c.size);
        // End address 32 + 3 = 0x23, maximum 0x2000 on both families.
        expectSealedPage(Bytes(image.begin(), image.begin() + 32),
                         cat({kKwc, {0x23, 0x00, 0x00, 0x20, c.key}, zeros(6), kVarno, {0x00, 0x00, 0x01},
                              zeros(7), {0x54}}),
                         "image page 0");
        // The stream starts right after the 32-byte page 0.
        EXPECT_EQ(Bytes(image.begin() + 32, image.begin() + 35), stream);
        // Every byte after the stream is erased to FFh, up to the chip size.
        EXPECT_TRUE(std::all_of(image.begin() + 35, image.end(), [](uint8_t b) { return b == 0xFF; }));
    }
}

TEST(InfoPageTransferChip, StreamMustFitTheChip) {
    struct Case {
        uint8_t family;
        size_t streamSize;
        bool fits;
        uint8_t endLow, endHigh;
    };
    // With a 32-byte page 0, a DS1995 holds 2048 − 32 = 2016 stream bytes and a DS1996 holds 8192
    // − 32 = 8160. The end address is then the chip size, 0800h or 2000h, stored little-endian in
    // image bytes 3 and 4.
    const Case cases[] = {
        {kFamilyDs1995, 2016, true, 0x00, 0x08},
        {kFamilyDs1995, 2017, false, 0, 0},
        {kFamilyDs1996, 8160, true, 0x00, 0x20},
        {kFamilyDs1996, 8161, false, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes stream(c.streamSize, 0x5A);
        if (!c.fits) {
            EXPECT_THROW(transferChipImage(c.family, stream), std::length_error) << c.streamSize;
            continue;
        }
        const Bytes image = transferChipImage(c.family, stream);
        EXPECT_EQ(image[3], c.endLow) << c.streamSize;
        EXPECT_EQ(image[4], c.endHigh) << c.streamSize;
        // The last image byte is a stream byte, so a stream that fits exactly leaves no erased
        // tail.
        EXPECT_EQ(image.back(), 0x5A) << c.streamSize;
    }
    // Families other than the two known ones are refused with invalid_argument.
    EXPECT_THROW(transferChipImage(0x37, {}), std::invalid_argument);
    EXPECT_THROW(transferChipImage(0x01, {}), std::invalid_argument);
    // Neither the time purpose nor purpose 0 makes a transfer image.
    EXPECT_THROW(transferChipImage(kFamilyDs1996, {}, kPurposeTime), std::invalid_argument);
    EXPECT_THROW(transferChipImage(kFamilyDs1996, {}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace kwsim
