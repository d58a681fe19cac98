/*
 * Checks encodeFormat07 against bytes worked out by hand for the marker layout and the 16-byte
 * layout. It then checks that entries a layout cannot carry throw invalid_argument, and that an
 * overlong stream throws length_error. The constants hold the date markers and BCD clocks that
 * many cases share, so each expectation is joined from them and its own record bytes. givenBlock
 * and writtenBlock show a reader header block before and after the encoder fills in its transfer
 * time and the length that follows it.
 */
#include "scenario/format07_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/scenario/date_values.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Stored order; in bus order the serial runs AA BB CC 33 22 11.
constexpr std::array<uint8_t, 8> kId = {0x01, 0x11, 0x22, 0x33, 0xCC, 0xBB, 0xAA, 0x3F};
const double kDec24At0908 = dateTime(2014, 12, 24, 9, 8, 0);
// Markers that open the first entry at that time. F7h is followed by year 14h and month 12h, F6h
// by day 24h, and F2h opens the hours 8..11 group. At 12:00 the second case opens with F3h
// instead.
const Bytes kDec24Hours8To11 = {0xF7, 0x14, 0x12, 0xF6, 0x24, 0xF2};
// 2015-03-01 10:20:30, a Sunday, and 2015-03-02 06:00:00 as G3 clocks.
const double kMar1 = dateTime(2015, 3, 1, 10, 20, 30);
const double kMar2 = dateTime(2015, 3, 2, 6, 0, 0);
// BCD seconds, minutes, hours, day, weekday (00h here, 01h in kClockMar2), month and two-digit
// year.
const Bytes kClockMar1 = {0x30, 0x20, 0x10, 0x01, 0x00, 0x03, 0x15};
const Bytes kClockMar2 = {0x00, 0x00, 0x06, 0x02, 0x01, 0x03, 0x15};

// A reader block with firmware 5, seconds and mask 0x02, as given to the
// encoder and as written (with the transfer time and the following length).
std::array<uint8_t, 128> givenBlock() {
    std::array<uint8_t, 128> b{};
    // Firmware 5. The refusal test shows that a header with firmware 130 encodes on its own but
    // cannot be followed by records.
    b[0x00] = 5;
    b[0x0C] = 0x4E;
    // Seconds flag and identifier mask. The header case shows both of them replacing the start
    // settings for the records after the header.
    b[0x6D] = 1;
    b[0x6E] = 0x02;
    return b;
}
Bytes writtenBlock(uint8_t following) {
    std::array<uint8_t, 128> b = givenBlock();
    // Transfer clock in BCD, in the same field order as kClockMar1.
    const Bytes clock = {0x00, 0x00, 0x12, 0x24, 0x03, 0x12, 0x14};  // 2014-12-24 12:00:00
    std::copy(clock.begin(), clock.end(), b.begin() + 1);
    // Count of stream bytes after the block. In the header case the markers (6 bytes) plus the
    // touch bytes 21h 07h AAh (3 bytes) give 9.
    b[0x08] = following;
    return Bytes(b.begin(), b.end());
}

TEST(Format07Encoder, WritesHandDerivedBytes) {
    struct Case {
        std::string what;
        Format07Start start;
        std::vector<Format07Entry> entries;
        Bytes expected;
    };
    // The marker layout is the default; mask 0Eh selects bus-order bytes 1..3 of the identifier.
    const Format07Start noSeconds{.idMask = 0x0E, .secondsPresent = false};
    const Format07Start sixteen{.layout = Format07Layout::SixteenByte};
    // Worked touch from the first case: 09:08 gives 8 << 2 | (9 & 3) = 20h | 01h = 21h, and mask
    // 0Eh then adds AAh BBh CCh. In the 16-byte layout each record is a lead byte, a seven-byte
    // BCD clock and eight more bytes.
    const Case cases[] = {
        {"touch: date markers, minute << 2 | hour bits 0-1, serial bytes of mask 0x0E",
         noSeconds,
         {Format07Touch{kDec24At0908, kId}},
         join({kDec24Hours8To11, {0x21, 0xAA, 0xBB, 0xCC}})},
        {"markers only when their part of the date changes",
         {.idMask = 0, .secondsPresent = false},
         {Format07Touch{kDec24At0908, kId}, Format07Touch{dateTime(2014, 12, 24, 10, 9), kId},
          Format07Touch{dateTime(2014, 12, 24, 12, 0), kId}, Format07Touch{dateTime(2014, 12, 25, 12, 1), kId},
          Format07Touch{dateTime(2015, 1, 25, 12, 2), kId}},
         join({kDec24Hours8To11, {0x21, 0x26, 0xF3, 0x00, 0xF6, 0x25, 0x04, 0xF7, 0x15, 0x01, 0x08}})},
        {"seconds byte; the full mask in bus order",
         {.idMask = 0xFF, .secondsPresent = true},
         {Format07Touch{dateTime(2014, 12, 24, 9, 8, 59), kId}},
         join({kDec24Hours8To11, {0x21, 0x59, 0x01, 0xAA, 0xBB, 0xCC, 0x33, 0x22, 0x11, 0x3F}})},
        {"alarm: kind in bits 0-2, info bits 8-11 in bits 4-7; one keypad record per key",
         noSeconds,
         {Format07Alarm{kDec24At0908, 5, 0x310}, Format07Keypad{dateTime(2014, 12, 24, 9, 9), {7, 12}}},
         join({kDec24Hours8To11, {0xF8, 0x21, 0x35, 0x10, 0xF9, 0x25, 0x07, 0xF9, 0x25, 0x0C}})},
        {"clock change; the next touch needs no markers",
         {.idMask = 0, .secondsPresent = false},
         {Format07ClockChange{kDec24At0908, kMar1}, Format07Touch{dateTime(2015, 3, 1, 10, 21), kId}},
         join({kDec24Hours8To11, {0xFE, 0x21}, kClockMar1, {0x56}})},
        {"reader header: clock and following length filled in, its mask and seconds used, markers again",
         noSeconds,
         {Format07Touch{kDec24At0908, kId}, Format07ReaderHeader{0x03, dateTime(2014, 12, 24, 12), givenBlock()},
          Format07Touch{dateTime(2014, 12, 24, 9, 8, 7), kId}},
         join({kDec24Hours8To11, {0x21, 0xAA, 0xBB, 0xCC, 0xFB, 0x03}, writtenBlock(9), kDec24Hours8To11,
               {0x21, 0x07, 0xAA}})},
        {"16-byte records: touch, alarm, keypad, data chip, clock change",
         sixteen,
         {Format07Touch{kMar1, {0x01, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1, 0xC7}}, Format07Alarm{kMar1, 3, 9, 0x5E},
          Format07Keypad{kMar1, {0x31, 0x32, 0x33}},
          Format07DataChip{kMar1, {0x0C, 0x00, 0x15, 0x14, 0x13, 0x12, 0x11, 0x16}},
          Format07ClockChange{kMar1, kMar2}},
         join({{0x00}, kClockMar1, {0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xC7},  //
               {0x09}, kClockMar1, {0x00, 0x80, 0x03, 0x5E, 0x00, 0x00, 0x00, 0x00},  //
               {0x00}, kClockMar1, {0x00, 0x81, 0x31, 0x32, 0x33, 0xFF, 0xFF, 0xFF},  //
               {0x00}, kClockMar1, {0x00, 0x8C, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16},  //
               {0x00}, kClockMar1, {0x00}, kClockMar2})},
    };
    for (const Case& c : cases) {
        // Each case encodes from a fresh start, so the date markers always open its output again.
        EXPECT_EQ(encodeFormat07(c.entries, c.start), c.expected) << c.what;
    }
}

TEST(Format07Encoder, RefusesWhatTheLayoutCannotCarry) {
    struct Case {
        std::string what;
        Format07Start start;
        std::vector<Format07Entry> entries;
    };
    // The default start uses the marker layout.
    const Format07Start markers{};
    const Format07Start sixteen{.layout = Format07Layout::SixteenByte};
    // Builds a header whose block holds only a firmware byte, used for the firmware 5 and 130
    // cases.
    auto header = [](uint8_t firmware) {
        std::array<uint8_t, 128> block{};
        block[0] = firmware;
        return Format07ReaderHeader{3, kMar1, block};
    };
    const Case cases[] = {
        {"a year before the clock's century", markers, {Format07Touch{dateTime(1999, 12, 31), kId}}},
        {"a year after it", markers, {Format07ClockChange{kMar1, dateTime(2100, 1, 1)}}},
        {"not a date-time", markers, {Format07Touch{std::numeric_limits<double>::quiet_NaN(), kId}}},
        {"alarm kind 8", markers, {Format07Alarm{kMar1, 8, 0}}},
        {"13 bits of alarm info", markers, {Format07Alarm{kMar1, 0, 0x1000}}},
        {"alarm detail in the marker layout", markers, {Format07Alarm{kMar1, 0, 0, 1}}},
        {"9 bits of alarm info in the 16-byte layout", sixteen, {Format07Alarm{kMar1, 0, 0x100}}},
        {"key 16 in the marker layout", markers, {Format07Keypad{kMar1, {16}}}},
        {"no keys", markers, {Format07Keypad{kMar1, {}}}},
        {"seven keys", sixteen, {Format07Keypad{kMar1, {1, 2, 3, 4, 5, 6, 7}}}},
        {"key 0xFF", sixteen, {Format07Keypad{kMar1, {1, 0xFF}}}},
        {"data chip in the marker layout", markers, {Format07DataChip{kMar1, {0x0C}}}},
        {"data chip of another family", sixteen, {Format07DataChip{kMar1, {0x0A}}}},
        {"data chip with a nonzero byte 1", sixteen, {Format07DataChip{kMar1, {0x0C, 0x01}}}},
        {"16-byte touch of family 0", sixteen, {Format07Touch{kMar1, {0x00, 0x01}}}},
        {"header in the 16-byte layout", sixteen, {header(5)}},
        {"record after a header without a layout", markers, {header(130), Format07Touch{kMar1, kId}}},
    };
    // Every listed case must throw invalid_argument, not length_error.
    for (const Case& c : cases) {
        EXPECT_THROW(encodeFormat07(c.entries, c.start), std::invalid_argument) << c.what;
    }
    // 22000 keypad records of three bytes (no seconds) after one header.
    const std::vector<Format07Entry> tooLong = {header(5), Format07Keypad{kMar1, std::vector<uint8_t>(22000, 1)}};
    // Uses the default start.
    EXPECT_THROW(encodeFormat07(tooLong), std::length_error);
    // A header with firmware 130 alone encodes; only a record after it is refused.
    EXPECT_NO_THROW(encodeFormat07({header(130)}));
}

}  // namespace
}  // namespace kwsim
