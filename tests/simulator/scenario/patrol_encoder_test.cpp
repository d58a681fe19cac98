#include "scenario/patrol_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "simulator/scenario/date_values.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSerialA = 100231;  // 87 87 01 00
constexpr uint32_t kSerialB = 100232;  // 88 87 01 00
constexpr uint32_t kSerialC = 100307;  // D3 87 01 00

const Bytes kId1 = {0x21, 0x22, 0x23};
const Bytes kId2 = {0x31, 0x32, 0x33};
const Bytes kId3 = {0x41, 0x42, 0x43};
const Bytes kWideId = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66};

// 2025-11-14 is a Friday, 2025 mod 4 = 1: the day byte is 0x14 + 0x40 = 0x54,
// the five-byte month byte 0x11 + 5 * 32 = 0xB1, the escape's month 0x11.
double nov14(int hour, int minute, int second) { return dateTime(2025, 11, 14, hour, minute, second); }

// Headers transfer at 2025-11-15 06:10:00, a Saturday: 00 10 06 55 D1.
ReaderRound round(uint32_t serial, RecordForm form, std::vector<RoundEntry> entries) {
    return ReaderRound{serial, dateTime(2025, 11, 15, 6, 10, 0), form, std::move(entries)};
}

TEST(PatrolEncoder, WritesHandDerivedStreams) {
    struct Case {
        std::string what;
        std::vector<ReaderRound> rounds;
        Bytes expected;
    };
    const Case cases[] = {
        {"full form: header and two touches",
         {round(kSerialA, RecordForm::Full,
                {Touch{nov14(22, 3, 27), {0x12, 0x34, 0x56}}, Touch{nov14(22, 7, 59), {0x9A, 0xBC, 0xDE}}})},
         {0xA5, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x87, 0x87, 0x01, 0x00,  //
          0x27, 0x03, 0x22, 0x54, 0xB1, 0x12, 0x34, 0x56,              //
          0x59, 0x07, 0x22, 0x54, 0xB1, 0x9A, 0xBC, 0xDE}},
        {"compact: escape first, two touches (15:00 -> 3C, 16:31 -> 42), fourth half unused",
         {round(kSerialB, RecordForm::Compact,
                {Touch{nov14(22, 15, 0), kId1}, Touch{nov14(22, 16, 31), kId2}})},
         {0xFE, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x88, 0x87, 0x01, 0x00,  //
          0xF0, 0x22, 0x54, 0x11, 0x3C, 0x21, 0x22, 0x23,              //
          0x42, 0x31, 0x32, 0x33, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"compact across midnight and new year: 2025 mod 4 = 1, 2026 mod 4 = 2 (Thursday)",
         {ReaderRound{kSerialC, dateTime(2026, 1, 1, 6, 0, 0), RecordForm::Compact,
                      {Touch{dateTime(2025, 12, 31, 23, 59, 50), kId1},
                       Touch{dateTime(2026, 1, 1, 0, 0, 5), kId2},
                       Touch{dateTime(2026, 1, 1, 0, 0, 15), kId3}}}},
         {0xFE, 0x00, 0x00, 0x06, 0x81, 0x81, 0xD3, 0x87, 0x01, 0x00,  //
          0xF0, 0x23, 0x71, 0x12, 0xEF, 0x21, 0x22, 0x23,              //
          0xF0, 0x00, 0x81, 0x01, 0x00, 0x31, 0x32, 0x33,              //
          0x01, 0x41, 0x42, 0x43, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"A5 (41:15) and BB (46:45) become FC and FD at a record start only",
         {round(kSerialB, RecordForm::Compact,
                {Touch{nov14(22, 40, 0), kId1}, Touch{nov14(22, 41, 15), kId2},
                 Touch{nov14(22, 46, 45), kId3}, Touch{nov14(22, 46, 59), kId1}})},
         {0xFE, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x88, 0x87, 0x01, 0x00,  //
          0xF0, 0x22, 0x54, 0x11, 0xA0, 0x21, 0x22, 0x23,              //
          0xFC, 0x31, 0x32, 0x33, 0xBB, 0x41, 0x42, 0x43,              //
          0xFD, 0x21, 0x22, 0x23, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"A5 after an escape half and BB after FA stay as they are",
         {round(kSerialB, RecordForm::Compact,
                {Touch{nov14(22, 41, 29), kId1}, Touch{nov14(22, 46, 45), kWideId},
                 Touch{nov14(22, 46, 50), kId2}})},
         {0xFE, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x88, 0x87, 0x01, 0x00,  //
          0xF0, 0x22, 0x54, 0x11, 0xA5, 0x21, 0x22, 0x23,              //
          0xFA, 0xBB, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66,              //
          0xFD, 0x31, 0x32, 0x33, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"FA in compact form: its escape fills the open half, it closes the open record",
         {round(kSerialB, RecordForm::Compact,
                {Touch{nov14(22, 15, 0), kId1}, Touch{nov14(22, 16, 31), kId2},
                 Touch{nov14(23, 2, 30), kWideId}, Touch{nov14(23, 3, 0), kId3},
                 Touch{nov14(23, 4, 0), {0x71, 0x72, 0x73, 0x74, 0x75, 0x76}}})},
         {0xFE, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x88, 0x87, 0x01, 0x00,  //
          0xF0, 0x22, 0x54, 0x11, 0x3C, 0x21, 0x22, 0x23,              //
          0x42, 0x31, 0x32, 0x33, 0xF0, 0x23, 0x54, 0x11,              //
          0xFA, 0x0A, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66,              //
          0x0C, 0x41, 0x42, 0x43, 0xFF, 0xFF, 0xFF, 0xFF,              //
          0xFA, 0x10, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76}},
        {"FA in full form: an FA escape record first, later touches compact",
         {round(kSerialA, RecordForm::Full,
                {Touch{nov14(22, 3, 27), {0x12, 0x34, 0x56}}, Touch{nov14(22, 5, 30), kWideId},
                 Touch{nov14(22, 6, 14), kId1}})},
         {0xA5, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x87, 0x87, 0x01, 0x00,  //
          0x27, 0x03, 0x22, 0x54, 0xB1, 0x12, 0x34, 0x56,              //
          0xFA, 0xF0, 0x22, 0x54, 0x11, 0xFF, 0xFF, 0xFF,              //
          0xFA, 0x16, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66,              //
          0x18, 0x21, 0x22, 0x23, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"one-byte records close the open record; each round escapes its date anew",
         {round(kSerialB, RecordForm::Compact,
                {Touch{nov14(22, 15, 0), kId1}, Touch{nov14(22, 16, 31), kId2}, OneByteRecord{},
                 Touch{nov14(22, 17, 59), kId3}}),
          round(kSerialA, RecordForm::Full, {OneByteRecord{}, Touch{nov14(22, 3, 27), {0x12, 0x34, 0x56}}}),
          round(kSerialC, RecordForm::Compact, {Touch{nov14(22, 18, 0), {0x51, 0x52, 0x53}}}),
          round(kSerialC, RecordForm::Compact, {})},
         {0xFE, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x88, 0x87, 0x01, 0x00,  //
          0xF0, 0x22, 0x54, 0x11, 0x3C, 0x21, 0x22, 0x23,              //
          0x42, 0x31, 0x32, 0x33, 0xFF, 0xFF, 0xFF, 0xFF,              //
          0xBB,                                                        //
          0x47, 0x41, 0x42, 0x43, 0xFF, 0xFF, 0xFF, 0xFF,              //
          0xA5, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x87, 0x87, 0x01, 0x00,  //
          0xBB,                                                        //
          0x27, 0x03, 0x22, 0x54, 0xB1, 0x12, 0x34, 0x56,              //
          0xFE, 0x00, 0x10, 0x06, 0x55, 0xD1, 0xD3, 0x87, 0x01, 0x00,  //
          0xF0, 0x22, 0x54, 0x11, 0x48, 0x51, 0x52, 0x53,              //
          0xFE, 0x00, 0x10, 0x06, 0x55, 0xD1, 0xD3, 0x87, 0x01, 0x00}},
        {"no rounds, no bytes", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeStream(c.rounds), c.expected) << c.what;
}

TEST(PatrolEncoder, RefusesWhatTheStreamCannotCarry) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (RecordForm form : {RecordForm::Full, RecordForm::Compact}) {
        for (size_t length : {0, 1, 2, 4, 5, 7, 8}) {
            EXPECT_THROW(encodeStream({round(kSerialA, form, {Touch{nov14(22, 0, 0), Bytes(length, 0x42)}})}),
                         std::invalid_argument)
                << "identifier of " << length << " bytes";
        }
        EXPECT_THROW(encodeStream({round(kSerialA, form, {Touch{nan, kId1}})}), std::invalid_argument);
        EXPECT_THROW(encodeStream({round(kSerialA, form, {Touch{dateTime(9999, 12, 31) + 1.0, kWideId}})}),
                     std::invalid_argument);
        EXPECT_THROW(encodeStream({ReaderRound{kSerialA, nan, form, {}}}), std::invalid_argument);
    }
}

// A record that starts below byte 9800 is decoded in full, one that starts
// at or after it is not: records start at 10 + 8k, the last allowed at 9794.
TEST(PatrolEncoder, EveryRecordStartsBeforeTheDecodeLimit) {
    struct Case {
        RecordForm form;
        size_t touches;
        bool fits;
    };
    // Compact: one escape half plus the touches, two halves a record.
    const Case cases[] = {
        {RecordForm::Full, 1224, true},
        {RecordForm::Full, 1225, false},
        {RecordForm::Compact, 2447, true},
        {RecordForm::Compact, 2448, false},
    };
    for (const Case& c : cases) {
        const std::vector<RoundEntry> entries(c.touches, Touch{nov14(22, 0, 0), kId1});
        const std::vector<ReaderRound> rounds = {round(kSerialA, c.form, entries)};
        if (c.fits) {
            EXPECT_EQ(encodeStream(rounds).size(), 9802u) << c.touches;
        } else {
            EXPECT_THROW(encodeStream(rounds), std::length_error) << c.touches;
        }
    }
}

}  // namespace
}  // namespace kwsim
