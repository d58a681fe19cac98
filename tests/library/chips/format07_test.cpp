/*
 * Checks decodeFormat07 against hand-built byte streams and against random entries run through the
 * scenario encoder. Each test resets a fixture whose library state has the clock at kNow and one
 * caller event in slot 0, decodes a stream, then compares the events appended after that slot and,
 * where it matters, the sensor settings and the returned position. The helpers build the marker
 * layout (date and hour markers, time bytes, identifier bytes chosen by a mask), 130-byte reader
 * headers and 16-byte records. RoundTripPlan draws random entries and, alongside, the events they
 * must decode to, following the mask, seconds flag and layout that a reader header switches.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "chips/event_decoding.h"
#include "foundation/date_time.h"
#include "foundation/library_state.h"
#include "library/support/idle_platform.h"
#include "scenario/format07_encoder.h"
#include "simulator/scenario/date_values.h"

namespace zorvik {
namespace {

using kwsim::dateTime;
using Bytes = std::vector<uint8_t>;
using Id = std::array<uint8_t, 8>;
using Registers = std::array<uint8_t, 7>;
using Block = std::array<uint8_t, 128>;

// Passed as the end position so that no end position stops a run; only the data's length does.
constexpr std::size_t kToTheEnd = std::numeric_limits<std::size_t>::max();
// The computer's clock while decoding: 2026-04-13 06:00.
constexpr double kNow = 46125.25;

// Concatenates the pieces in order, so a stream can be written as named parts such as the date
// markers, then a time byte, then identifier bytes.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 2014-12-24, hours 8 to 11 (hour bits 2-4 = 2).
const Bytes kDec24Hours8To11 = {0xF7, 0x14, 0x12, 0xF6, 0x24, 0xF2};

// G3 clocks: 2015-03-01 10:20:30 (a Sunday) and 2015-03-02 06:00:00.
constexpr Registers kClockMar1 = {0x30, 0x20, 0x10, 0x01, 0x00, 0x03, 0x15};
// Registers run seconds, minutes, hours, day, weekday, month and two-digit year, all BCD. So 0x03
// is March and 0x15 is 2015. The weekday register is 0 for Sunday the 1st and 1 for Monday the
// 2nd.
constexpr Registers kClockMar2 = {0x00, 0x00, 0x06, 0x02, 0x01, 0x03, 0x15};
// These are the exact doubles the decoder must give for the two clocks. The tests compare them
// with ==, so both sides must compute the value the same way.
const double kMar1 = dateTime(2015, 3, 1, 10, 20, 30);
const double kMar2 = dateTime(2015, 3, 2, 6, 0, 0);

// Turns a fixed register array into a piece that join accepts.
Bytes bytesOf(const Registers& r) { return Bytes(r.begin(), r.end()); }

// A reader block as a reader copies it into chip data.
struct BlockFields {
    // Stored at block byte 0. The tests show that 129 selects the 16-byte layout and that anything
    // above it decodes nothing up to the end of the block's data.
    uint8_t firmware = 0;
    Registers clock{};
    // The length of the data that belongs to the header, little-endian at 0x08-0x09. The run stops
    // after that many bytes.
    uint16_t following = 0;
    // Little-endian at 0x0C-0x0F. The header's event takes it as NUV_ID.
    uint32_t serial = 0;
    // At 0x6D; when it is nonzero, each marker-layout time byte is followed by a seconds byte.
    uint8_t seconds = 0;
    // At 0x6E; it selects which identifier bytes each marker-layout touch carries.
    uint8_t idMask = 0;
};

// Result is 0xFB, the hardware byte, then the 128-byte block. That makes 130 bytes, which is why
// the tests expect positions of 130 plus the block's data length.
Bytes readerHeader(uint8_t hardware, const BlockFields& f) {
    Block b{};
    b[0x00] = f.firmware;
    std::copy(f.clock.begin(), f.clock.end(), b.begin() + 1);
    b[0x08] = static_cast<uint8_t>(f.following);
    b[0x09] = static_cast<uint8_t>(f.following >> 8);
    for (int i = 0; i < 4; ++i) b[0x0C + i] = static_cast<uint8_t>(f.serial >> (8 * i));
    // A known byte in the description area; ReaderHeaderSetsTheReaderAndTheRunFromItsBlock expects
    // to find it at Description[1].
    b[0x10] = 'D';
    b[0x6D] = f.seconds;
    b[0x6E] = f.idMask;
    return join({{0xFB, hardware}, Bytes(b.begin(), b.end())});
}

// A 16-byte record: info, clock, then bytes 8-15.
Bytes record16(uint8_t info, const Registers& clock, const std::array<uint8_t, 8>& rest) {
    return join({{info}, bytesOf(clock), Bytes(rest.begin(), rest.end())});
}

// Bytes 8-15 of a 16-byte clock-change record: 0, then the new clock.
std::array<uint8_t, 8> clockChangeTail(const Registers& r) { return {0, r[0], r[1], r[2], r[3], r[4], r[5], r[6]}; }

// Copies the eight stored identifier bytes so that whole identifiers can be compared in one
// EXPECT.
Id idOf(const rEvent& e) {
    Id id;
    std::copy(std::begin(e.ID.bytes), std::end(e.ID.bytes), id.begin());
    return id;
}

// Every test adds to the table after a caller-owned event and inspects only what the run appended.
class Format07Test : public ::testing::Test {
protected:
    // Also called by hand at the top of each loop case, so each case gets a fresh LibraryState and
    // starts from the same table. The clock is set first, and every undecodable time the tests
    // expect equals kNow.
    void SetUp() override {
        idle.clock.setNow(kNow);
        state = std::make_unique<LibraryState>(idle.platform);
        // The caller's download event comes first; the run appends after it.
        state->events.Count = 1;
        // A marker value that decode checks after every run, to show that the run never writes
        // over slot 0.
        state->events.Event[0].EventType = 2;
    }

    // decodeFormat07 moves the local position on; the helper returns where the run stopped. An end
    // position below the start still lets the run take one step (see RunLimits).
    std::size_t decode(const Bytes& data, uint8_t idMask, bool seconds, std::size_t position = 0,
                       std::size_t end = kToTheEnd) {
        decodeFormat07(*state, data, position, end, idMask, seconds);
        // This is EXPECT rather than ASSERT, so the case still goes on to report its own checks.
        EXPECT_EQ(state->events.Event[0].EventType, 2) << "the caller's event was overwritten";
        return position;
    }

    // Count includes the caller's event, so the appended events are slots 1 to Count-1.
    std::vector<rEvent> appended() const {
        const rNUVData& t = state->events;
        return {t.Event + 1, t.Event + t.Count};
    }

    // The tests show that firmware 129 makes a run start in the 16-byte layout and that above 129
    // it skips to the end. With a sensor attached, a header's firmware byte and UsedBytes are not
    // taken over.
    void attachReader(uint8_t firmware) {
        state->chip.Sensor = 1;
        state->chip.SensorInfo.Firmware = firmware;
    }

    test::IdlePlatform idle;
    std::unique_ptr<LibraryState> state;
};

// ---------------------------------------------------------------- marker layout

TEST_F(Format07Test, TimePrefixUnderTheDateMarkers) {
    struct Case {
        std::string what;
        Bytes data;  // ends with the touch's identifier bytes AA BB CC (mask 0x0E)
        bool seconds;
        uint8_t type;
        double time;
    };
    // With mask 0x0E (bits 1-3), a touch carries three bytes, stored reversed at ID[6], ID[5] and
    // ID[4].
    const Bytes id = {0xAA, 0xBB, 0xCC};
    // Worked through: marker 0xF2 sets hour bits 2-4 to 2, and 0x21 gives 2*4 + (0x21 & 3) = 9 and
    // minute 0x21 >> 2 = 8, so 09:08. Seconds byte 0x85 keeps seconds 5 but types the event 254.
    // Seconds 0x5A reads as 60, which is no time.
    const Case cases[] = {
        {"hour 4 * 2 + (0x21 & 3), minute 0x21 >> 2", join({kDec24Hours8To11, {0x21}, id}), false, 0,
         dateTime(2014, 12, 24, 9, 8, 0)},
        {"last hour marker, hour bits 0-1 = 3", join({{0xF7, 0x14, 0x12, 0xF6, 0x24, 0xF5, 0x23}, id}), false, 0,
         dateTime(2014, 12, 24, 23, 8, 0)},
        {"first hour marker, minute 59", join({{0xF7, 0x14, 0x12, 0xF6, 0x24, 0xF0, 0xEF}, id}), false, 0,
         dateTime(2014, 12, 24, 3, 59, 0)},
        {"day and month markers mask their high bits", join({{0xF7, 0x14, 0xF2, 0xF6, 0xE4, 0xF2, 0x21}, id}),
         false, 0, dateTime(2014, 12, 24, 9, 8, 0)},
        {"seconds byte", join({kDec24Hours8To11, {0x21, 0x59}, id}), true, 0, dateTime(2014, 12, 24, 9, 8, 59)},
        {"seconds byte bit 7: invalid, the time kept", join({kDec24Hours8To11, {0x21, 0x85}, id}), true, 254,
         dateTime(2014, 12, 24, 9, 8, 5)},
        {"seconds 0x5A decodes to 60: now", join({kDec24Hours8To11, {0x21, 0x5A}, id}), true, 254, kNow},
        {"no date markers: now", join({{0x21}, id}), false, 254, kNow},
        {"February 30: now", join({{0xF7, 0x14, 0x02, 0xF6, 0x30, 0xF2, 0x21}, id}), false, 254, kNow},
    };
    for (const Case& c : cases) {
        // Resets the table and state, so the case before leaves nothing behind.
        SetUp();
        // Each stream must be read to its last byte; the returned position equals its length.
        EXPECT_EQ(decode(c.data, 0x0E, c.seconds), c.data.size()) << c.what;
        const std::vector<rEvent> events = appended();
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].EventType, c.type) << c.what;
        EXPECT_EQ(events[0].DateTime, c.time) << c.what;
        EXPECT_EQ(idOf(events[0]), (Id{0, 0, 0, 0, 0xCC, 0xBB, 0xAA, 0})) << c.what;
        EXPECT_EQ(events[0].lengthID, 3) << c.what;
    }
}

// Bit 0 fills ID[0] and bit 7 fills ID[7], while bit b from 1 to 6 fills ID[7-b]. The stream bytes
// come in ascending bit order, so 1..8 under mask 0xFF store as 1,7,6,5,4,3,2,8. Mask 0 carries no
// bytes.
TEST_F(Format07Test, IdentifierMaskBitsFillTheStoredOrder) {
    struct Case {
        uint8_t mask;
        Bytes idBytes;
        Id expected;
    };
    const Case cases[] = {
        {0x01, {0x5C}, {0x5C, 0, 0, 0, 0, 0, 0, 0}},
        {0x02, {0x5C}, {0, 0, 0, 0, 0, 0, 0x5C, 0}},
        {0x04, {0x5C}, {0, 0, 0, 0, 0, 0x5C, 0, 0}},
        {0x08, {0x5C}, {0, 0, 0, 0, 0x5C, 0, 0, 0}},
        {0x10, {0x5C}, {0, 0, 0, 0x5C, 0, 0, 0, 0}},
        {0x20, {0x5C}, {0, 0, 0x5C, 0, 0, 0, 0, 0}},
        {0x40, {0x5C}, {0, 0x5C, 0, 0, 0, 0, 0, 0}},
        {0x80, {0x5C}, {0, 0, 0, 0, 0, 0, 0, 0x5C}},
        {0xFF, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 7, 6, 5, 4, 3, 2, 8}},
        {0x81, {0x01, 0x3B}, {0x01, 0, 0, 0, 0, 0, 0, 0x3B}},
        {0x00, {}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        // A second touch follows at once: the first one must take exactly its bytes.
        const Bytes data = join({kDec24Hours8To11, {0x21}, c.idBytes, {0x22}, c.idBytes});
        EXPECT_EQ(decode(data, c.mask, false), data.size()) << int{c.mask};
        const std::vector<rEvent> events = appended();
        ASSERT_EQ(events.size(), 2u) << int{c.mask};
        for (const rEvent& e : events) EXPECT_EQ(idOf(e), c.expected) << int{c.mask};
        // Time byte 0x22 gives hour 2*4 + 2 = 10 and minute 8. This shows the run picked up right
        // after the first touch's bytes.
        EXPECT_EQ(events[1].DateTime, dateTime(2014, 12, 24, 10, 8, 0)) << int{c.mask};
    }
}

TEST_F(Format07Test, AlarmAndKeypadRecords) {
    struct Case {
        std::string what;
        Bytes record;
        uint8_t type;
        int32_t info;
        int hour = 9;
    };
    // Worked through: 0x35 gives 100 + 5 = 105 and info 3*256 + 0x10 = 784, and 0xF0 0xFF gives
    // 100 and 15*256 + 255 = 4095. The hour marker 0xF3 sets hour bits 2-4 to 3, so 0x21 gives
    // hour 13.
    const Case cases[] = {
        {"alarm 100 + (a & 7), info (a >> 4) * 256 + b", {0xF8, 0x21, 0x35, 0x10}, 105, 784},
        {"alarm, tamper-lite, largest info", {0xF8, 0x21, 0xF0, 0xFF}, 100, 4095},
        {"alarm, microwave", {0xF8, 0x21, 0x0F, 0x01}, 107, 1},
        {"keypad, low nibble", {0xF9, 0x21, 0x47}, 7, 7},
        {"keypad byte 0xFF is data, not the end", {0xF9, 0x21, 0xFF}, 7, 15},
        {"an hour marker between the announcement and the record", {0xF8, 0xF3, 0x21, 0x35, 0x10}, 105, 784, 13},
    };
    for (const Case& c : cases) {
        SetUp();
        const Bytes data = join({kDec24Hours8To11, c.record});
        EXPECT_EQ(decode(data, 0x0E, false), data.size()) << c.what;
        const std::vector<rEvent> events = appended();
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].EventType, c.type) << c.what;
        EXPECT_EQ(events[0].Info, c.info) << c.what;
        EXPECT_EQ(events[0].DateTime, dateTime(2014, 12, 24, c.hour, 8, 0)) << c.what;
    }
}

// With no marker pending, the fourth record is read as an ordinary touch with three identifier
// bytes.
TEST_F(Format07Test, AlarmBeforeKeypadBeforeClockChange) {
    // All three announced at once; each record takes the highest one still
    // pending, so the four records are an alarm, a keypad entry, a clock
    // change and a touch.
    const Bytes data = join({kDec24Hours8To11, {0xFE, 0xF9, 0xF8},
                             {0x21, 0x35, 0x10},                  // alarm
                             {0x22, 0x47},                        // keypad
                             {0x23}, bytesOf(kClockMar1),         // clock change
                             {0x24, 0xAA, 0xBB, 0xCC}});          // touch
    EXPECT_EQ(decode(data, 0x0E, false), data.size());
    const std::vector<rEvent> events = appended();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].EventType, 105);
    EXPECT_EQ(events[1].EventType, 7);
    EXPECT_EQ(events[1].Info, 7);
    EXPECT_EQ(events[2].EventType, 8);
    // The clock-change event takes the running time before the change, time byte 0x23 giving hour
    // 11, and puts the new clock in DateTime2.
    EXPECT_EQ(events[2].DateTime, dateTime(2014, 12, 24, 11, 8, 0));
    EXPECT_EQ(events[2].DateTime2, kMar1);
    EXPECT_EQ(events[3].EventType, 0);
}

TEST_F(Format07Test, ClockChangeMovesTheRunningDate) {
    // After the change the running date is 2015-03-01 10:20:30; the touch's
    // time byte 0x2A gives minute 10 and hour bits 0-1 = 2, so 10:10.
    const Bytes valid = join({kDec24Hours8To11, {0xFE, 0x21}, bytesOf(kClockMar1), {0x2A, 0xAA, 0xBB, 0xCC}});
    EXPECT_EQ(decode(valid, 0x0E, false), valid.size());
    std::vector<rEvent> events = appended();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].EventType, 8);
    EXPECT_EQ(events[0].DateTime, dateTime(2014, 12, 24, 9, 8, 0));
    EXPECT_EQ(events[0].DateTime2, kMar1);
    EXPECT_EQ(events[1].EventType, 0);
    EXPECT_EQ(events[1].DateTime, dateTime(2015, 3, 1, 10, 10, 0));

    // An undecodable clock gives now, and the touches after it have no valid
    // time until new markers come.
    SetUp();
    // The month register 0x13 is month 13, so the clock is no date.
    const Bytes month13 = {0x30, 0x20, 0x10, 0x01, 0x00, 0x13, 0x15};
    const Bytes invalid = join({kDec24Hours8To11, {0xFE, 0x21}, month13, {0x2A, 0xAA, 0xBB, 0xCC}});
    EXPECT_EQ(decode(invalid, 0x0E, false), invalid.size());
    events = appended();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].DateTime, dateTime(2014, 12, 24, 9, 8, 0));
    EXPECT_EQ(events[0].DateTime2, kNow);
    // After the failed change the running date is gone, so the touch is typed 254 and takes now.
    EXPECT_EQ(events[1].EventType, 254);
    EXPECT_EQ(events[1].DateTime, kNow);
}

TEST_F(Format07Test, InvalidFlagLastsUntilASecondsByteClearsIt) {
    // Without seconds bytes nothing clears it: a touch before the date
    // markers marks every later touch of the run, whose times stay valid.
    const Bytes noSeconds = join({{0x21, 0xAA, 0xBB, 0xCC}, kDec24Hours8To11, {0x22, 0xAA, 0xBB, 0xCC}});
    // The returned position is not checked here; only the events are.
    decode(noSeconds, 0x0E, false);
    std::vector<rEvent> events = appended();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].EventType, 254);
    EXPECT_EQ(events[1].EventType, 254);
    EXPECT_EQ(events[1].DateTime, dateTime(2014, 12, 24, 10, 8, 0));

    // A seconds byte sets it for its own record only.
    SetUp();
    // The first seconds byte 0x85 has bit 7 set. The second, 0x06, is valid and leaves the second
    // touch typed 0.
    const Bytes withSeconds = join({kDec24Hours8To11, {0x21, 0x85, 0xAA, 0xBB, 0xCC, 0x22, 0x06, 0xAA, 0xBB, 0xCC}});
    decode(withSeconds, 0x0E, true);
    events = appended();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].EventType, 254);
    EXPECT_EQ(events[1].EventType, 0);
    EXPECT_EQ(events[1].DateTime, dateTime(2014, 12, 24, 10, 8, 6));
}

TEST_F(Format07Test, EndMarkerEndsTheRunAndTheCallerContinuesAfterIt) {
    const Bytes data = join({kDec24Hours8To11, {0x21, 0xAA, 0xBB, 0xCC, 0xFF, 0x22, 0xAA, 0xBB, 0xCC}});
    std::size_t position = decode(data, 0x0E, false);
    // Six marker bytes plus one four-byte touch end at index 10. The 0xFF there is taken, so the
    // run stops at 11.
    EXPECT_EQ(position, 11u);
    EXPECT_EQ(appended().size(), 1u);
    // A new run starts without a date.
    position = decode(data, 0x0E, false, position);
    EXPECT_EQ(position, data.size());
    ASSERT_EQ(appended().size(), 2u);
    EXPECT_EQ(appended()[1].EventType, 254);
}

TEST_F(Format07Test, RunLimits) {
    const Bytes data = join({kDec24Hours8To11, {0x21, 0xAA, 0xBB, 0xCC, 0x22, 0xAA, 0xBB, 0xCC}});
    struct Case {
        std::string what;
        std::size_t position;
        std::size_t end;
        std::size_t after;
        std::size_t events;
    };
    // In the 14-byte stream the markers fill 0-5 and the touches fill 6-9 and 10-13. End 7 falls
    // inside the first touch, which is still read to 10. End 0 takes one step, the 0xF7 marker
    // with its two bytes, so 3. Starts at or past the data's length read nothing.
    const Case cases[] = {
        {"to the end of the data", 0, kToTheEnd, 14, 2},
        {"to an end position", 0, 10, 10, 1},
        {"a record that crosses the end position is read whole", 0, 7, 10, 1},
        {"at least one step, even with the end behind", 0, 0, 3, 0},
        {"nothing from the end of the data on", 14, kToTheEnd, 14, 0},
        {"nothing past the end of the data", 20, kToTheEnd, 20, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(decode(data, 0x0E, false, c.position, c.end), c.after) << c.what;
        EXPECT_EQ(appended().size(), c.events) << c.what;
    }
}

TEST_F(Format07Test, RecordsCrossingTheEndOfTheDataReadZeros) {
    struct Case {
        std::string what;
        Bytes data;
        uint8_t type;
        int32_t info;
        Id id;
    };
    // The missing bytes read as zero. A touch cut after 0xAA stores only ID[6]. An alarm cut after
    // 0x35 has b = 0, so info is 3*256 = 768. A keypad with no byte has info 0.
    const Case cases[] = {
        {"touch", join({kDec24Hours8To11, {0x21, 0xAA}}), 0, 0, {0, 0, 0, 0, 0, 0, 0xAA, 0}},
        {"alarm", join({kDec24Hours8To11, {0xF8, 0x21, 0x35}}), 105, 768, {}},
        {"keypad", join({kDec24Hours8To11, {0xF9, 0x21}}), 7, 0, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(decode(c.data, 0x0E, false), c.data.size()) << c.what;
        const std::vector<rEvent> events = appended();
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].EventType, c.type) << c.what;
        EXPECT_EQ(events[0].Info, c.info) << c.what;
        EXPECT_EQ(idOf(events[0]), c.id) << c.what;
    }

    // A clock change cut after its second register: the clock reads 30 20
    // 00 00 00 00 00, which is no date, so the change takes now.
    SetUp();
    const Bytes clockCut = join({kDec24Hours8To11, {0xFE, 0x21, 0x30, 0x20}});
    EXPECT_EQ(decode(clockCut, 0x0E, false), clockCut.size());
    ASSERT_EQ(appended().size(), 1u);
    EXPECT_EQ(appended()[0].DateTime2, kNow);

    // A header cut after its hardware byte: an empty block, now as its time.
    SetUp();
    EXPECT_EQ(decode({0xFB, 0x03}, 0x0E, false), 2u);
    ASSERT_EQ(appended().size(), 1u);
    EXPECT_EQ(appended()[0].EventType, 1);
    EXPECT_EQ(appended()[0].DateTime, kNow);
    // The hardware byte was present, so it is applied even though the block is empty.
    EXPECT_EQ(state->chip.SensorInfo.Hardware, 3);
}

TEST_F(Format07Test, WorkingRecordKeepsWhatTheRecordDoesNotSet) {
    // The host's fields are set in the first slot the run will write, to show that the whole
    // working record replaces them.
    state->events.Event[1].idSyn = 77;
    state->events.Event[1].DpointNumber = 5;
    const Bytes data = join({kDec24Hours8To11,
                             {0x21, 0xAA, 0xBB, 0xCC},  // touch
                             {0xF8, 0x22, 0x35, 0x10},  // alarm
                             {0xF9, 0x23, 0x47},        // keypad
                             {0x24, 0xDD, 0xEE, 0xFF}});
    decode(data, 0x0E, false);
    const std::vector<rEvent> events = appended();
    ASSERT_EQ(events.size(), 4u);
    // The whole 120-byte record goes into the slot, the host's fields too.
    EXPECT_EQ(events[0].idSyn, 0);
    EXPECT_EQ(events[0].DpointNumber, 0);
    EXPECT_EQ(events[0].Info, 0);  // the record starts from zeros
    const Id touchId = {0, 0, 0, 0, 0xCC, 0xBB, 0xAA, 0};
    // An alarm record does not set the identifier, so it keeps the one from the touch before it.
    EXPECT_EQ(idOf(events[1]), touchId);
    EXPECT_EQ(events[1].lengthID, 3);
    EXPECT_EQ(idOf(events[2]), touchId);
    EXPECT_EQ(events[2].Info, 7);
    // The second touch does not set Info, so it keeps the keypad's 7 and takes only its own
    // identifier.
    EXPECT_EQ(events[3].Info, 7);
    EXPECT_EQ(idOf(events[3]), (Id{0, 0, 0, 0, 0xFF, 0xEE, 0xDD, 0}));
}

// ---------------------------------------------------------------- reader headers

TEST_F(Format07Test, ReaderHeaderSetsTheReaderAndTheRunFromItsBlock) {
    // The block asks for seconds and the full identifier (mask 0xFF) and
    // holds 16 bytes of data; what lies beyond them is not decoded.
    const Bytes following = join({kDec24Hours8To11, {0x21, 0x05, 1, 2, 3, 4, 5, 6, 7, 8}});
    // The block clock's registers read 2014-12-24 12:00:00, which becomes the time of the header's
    // event.
    const Bytes data = join({readerHeader(0x03, {.firmware = 5,
                                                 .clock = {0x00, 0x00, 0x12, 0x24, 0x03, 0x12, 0x14},
                                                 .following = 16,
                                                 .serial = 12345678,
                                                 .seconds = 1,
                                                 .idMask = 0xFF}),
                             following, {0x22, 0x05, 1, 2, 3, 4, 5, 6, 7, 8}});
    ASSERT_EQ(following.size(), 16u);
    // The header is 130 bytes plus the 16 announced, so the trailing 12-byte touch is left unread.
    EXPECT_EQ(decode(data, 0x0E, false), 130u + 16u);

    const rSensor& sensor = state->chip.SensorInfo;
    EXPECT_EQ(sensor.Hardware, 3);
    EXPECT_EQ(sensor.Firmware, 5);
    EXPECT_EQ(sensor.UsedBytes, 16);
    EXPECT_EQ(sensor.Serial, 12345678);
    EXPECT_EQ(sensor.Description[1], 'D');
    EXPECT_EQ(sensor.Seconds, 1);
    EXPECT_EQ(sensor.UseBitsID, 0xFF);

    const std::vector<rEvent> events = appended();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].EventType, 1);
    EXPECT_EQ(events[0].NUV_ID, 12345678);
    EXPECT_EQ(events[0].DateTime, dateTime(2014, 12, 24, 12, 0, 0));
    EXPECT_EQ(events[1].EventType, 0);
    // The block switches the run to seconds and mask 0xFF even though decode was asked for no
    // seconds and mask 0x0E. So 0x05 is read as seconds, giving 09:08:05, and eight identifier
    // bytes follow.
    EXPECT_EQ(events[1].DateTime, dateTime(2014, 12, 24, 9, 8, 5));
    EXPECT_EQ(idOf(events[1]), (Id{1, 7, 6, 5, 4, 3, 2, 8}));
    EXPECT_EQ(events[1].NUV_ID, 12345678);  // kept from the header's event
}

TEST_F(Format07Test, ReaderHeaderWithAReaderAttachedKeepsItsFirmware) {
    attachReader(7);
    state->chip.SensorInfo.UsedBytes = 500;
    // The block's firmware byte would select the 16-byte layout.
    const Bytes data = join({readerHeader(0x03, {.firmware = 129, .following = 7, .serial = 0x80000001}),
                             kDec24Hours8To11, {0x21}});
    // The block's seconds and mask bytes are zero and override the true passed here. Seven bytes
    // follow the header: six markers and one time byte.
    EXPECT_EQ(decode(data, 0x0E, true), data.size());
    EXPECT_EQ(state->chip.SensorInfo.Firmware, 7);
    EXPECT_EQ(state->chip.SensorInfo.UsedBytes, 500);
    EXPECT_EQ(state->chip.SensorInfo.Serial, 0x80000001);
    const std::vector<rEvent> events = appended();
    ASSERT_EQ(events.size(), 2u);
    // The serial has its top bit set, so as a signed NUV_ID it shows as the same 32 bits.
    EXPECT_EQ(events[0].NUV_ID, static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(events[0].DateTime, kNow);  // a zero clock is no date
    // Marker layout, mask 0 and no seconds from the block.
    EXPECT_EQ(events[1].DateTime, dateTime(2014, 12, 24, 9, 8, 0));
    // Mask 0 means the touch carries no identifier bytes.
    EXPECT_EQ(idOf(events[1]), Id{});
}

TEST_F(Format07Test, ReaderHeaderFirmwareSelectsTheLayout) {
    const Bytes touch16 = record16(0x44, kClockMar1, {0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xC7});
    const Bytes sixteen = join({readerHeader(0x03, {.firmware = 129, .following = 16}), touch16});
    // Firmware 129 switches to the 16-byte layout: the record's own clock gives its time and all
    // eight identifier bytes are stored.
    EXPECT_EQ(decode(sixteen, 0x0E, true), sixteen.size());
    ASSERT_EQ(appended().size(), 2u);
    EXPECT_EQ(appended()[1].DateTime, kMar1);
    EXPECT_EQ(appended()[1].lengthID, 8);

    // Above 129 nothing is decoded up to the block's end.
    SetUp();
    const Bytes none = join({readerHeader(0x03, {.firmware = 130, .following = 16}), touch16, touch16});
    // Only the 16 announced bytes are skipped; the second record after them is left for the
    // caller.
    EXPECT_EQ(decode(none, 0x0E, true), 130u + 16u);
    EXPECT_EQ(appended().size(), 1u);
}

// ---------------------------------------------------------------- 16-byte layout

TEST_F(Format07Test, SixteenByteRecords) {
    // A sensor with firmware 129 makes the run start in the 16-byte layout without a header.
    attachReader(129);
    const Bytes data = join({
        record16(0x44, kClockMar1, {0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xC7}),  // touch
        record16(0x09, kClockMar2, {0x00, 0x80, 0x03, 0x5E, 1, 2, 3, 4}),              // alarm
        record16(0x00, kClockMar1, {0x00, 0x8C, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}),  // data chip
        record16(0x21, kClockMar1, clockChangeTail(kClockMar2)),                       // clock change
        record16(0x00, kClockMar1, {0x00, 0x90, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // no such kind
        Bytes(16, 0xFF),                                                               // erased
        record16(0x00, kClockMar2, {0x0C, 0, 0, 0, 0, 0, 0, 0}),                       // in step
    });
    EXPECT_EQ(decode(data, 0x0E, false), data.size());
    const std::vector<rEvent> events = appended();
    ASSERT_EQ(events.size(), 6u);

    EXPECT_EQ(events[0].EventType, 0);
    EXPECT_EQ(events[0].Info, 0x44);
    EXPECT_EQ(events[0].DateTime, kMar1);
    // Byte 8 goes to ID[0], bytes 9-14 reversed into ID[6] down to ID[1], and byte 15 to ID[7].
    // This is the same order as the marker layout's mask bits.
    EXPECT_EQ(idOf(events[0]), (Id{0x01, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1, 0xC7}));
    EXPECT_EQ(events[0].lengthID, 8);

    EXPECT_EQ(events[1].EventType, 103);
    EXPECT_EQ(events[1].Info, 9);
    EXPECT_EQ(events[1].DateTime, kMar2);
    // Type 103 comes from the kind byte 0x03, and Info is the record's first byte. Only ID[0]
    // takes the detail byte 0x5E; bytes 1-7 remain from the touch.
    EXPECT_EQ(idOf(events[1]), (Id{0x5E, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1, 0xC7}));  // byte 0 only

    EXPECT_EQ(events[2].EventType, 10);
    // The family byte 0x0C lands in ID[0] with ID[1] zero. RoundTripPlan::dataChip builds its
    // identifiers the same way.
    EXPECT_EQ(idOf(events[2]), (Id{0x0C, 0x00, 0x15, 0x14, 0x13, 0x12, 0x11, 0x16}));
    EXPECT_EQ(events[2].lengthID, 8);

    EXPECT_EQ(events[3].EventType, 8);
    EXPECT_EQ(events[3].Info, 0x21);
    EXPECT_EQ(events[3].DateTime, kMar1);
    EXPECT_EQ(events[3].DateTime2, kMar2);

    // The unknown kind is skipped whole; 0xFF ends nothing here.
    EXPECT_EQ(events[4].EventType, 0);
    // Event 4 comes from the erased record. Its clock registers are all 0xFF, which is no date, so
    // it takes now, and its identifier is eight 0xFF bytes.
    EXPECT_EQ(events[4].DateTime, kNow);
    EXPECT_EQ(idOf(events[4]), (Id{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The last record, whose byte 8 is 0x0C, is read as a touch in step after the erased one.
    EXPECT_EQ(events[5].DateTime, kMar2);
    EXPECT_EQ(idOf(events[5]), (Id{0x0C, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Format07Test, SixteenByteKeypadRecordHoldsUpToSixKeys) {
    struct Case {
        std::string what;
        std::array<uint8_t, 6> slots;
        std::vector<int32_t> infos;
    };
    // The first slot always gives a key, even 0xFF. After that, the first 0xFF ends the list, so
    // the keys behind it are dropped.
    const Case cases[] = {
        {"three keys", {0x31, 0x32, 0x33, 0xFF, 0x34, 0x35}, {0x31, 0x32, 0x33}},
        {"one key", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x00}},
        {"six keys", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"no key", {0xFF, 0x31, 0x32, 0x33, 0x34, 0x35}, {0xFF}},
    };
    for (const Case& c : cases) {
        SetUp();
        attachReader(129);
        const auto& k = c.slots;
        const Bytes data = record16(0x77, kClockMar1, {0x00, 0x81, k[0], k[1], k[2], k[3], k[4], k[5]});
        // Each case is a single 16-byte record, so the run ends at 16 however many key events it
        // gives.
        EXPECT_EQ(decode(data, 0x0E, false), 16u) << c.what;
        const std::vector<rEvent> events = appended();
        ASSERT_EQ(events.size(), c.infos.size()) << c.what;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].EventType, 7) << c.what << i;
            EXPECT_EQ(events[i].Info, c.infos[i]) << c.what << i;
            EXPECT_EQ(events[i].DateTime, kMar1) << c.what << i;
        }
    }
}

TEST_F(Format07Test, SixteenByteRecordCutByTheEndOfTheData) {
    attachReader(129);
    const Bytes data = join({{0x44}, bytesOf(kClockMar1), {0x01, 0xA1}});
    EXPECT_EQ(decode(data, 0x0E, false), data.size());
    ASSERT_EQ(appended().size(), 1u);
    // Cut after two of bytes 8-15: 0x01 goes to ID[0], 0xA1 to ID[6], and the missing bytes read
    // as zero.
    EXPECT_EQ(idOf(appended()[0]), (Id{0x01, 0, 0, 0, 0, 0, 0xA1, 0}));
}

TEST_F(Format07Test, FirmwareAbove129SkipsToTheEnd) {
    attachReader(130);
    const Bytes data = join({kDec24Hours8To11, {0x21, 0xAA, 0xBB, 0xCC}});
    // This starts at 2, inside the date markers. Even so, the whole rest is skipped without an
    // event.
    EXPECT_EQ(decode(data, 0x0E, false, 2), data.size());
    EXPECT_TRUE(appended().empty());
}

TEST_F(Format07Test, FullTableTakesNoMoreEvents) {
    const Bytes data = join({kDec24Hours8To11, {0x21, 0xAA, 0xBB, 0xCC, 0x22, 0xAA, 0xBB, 0xCC}});
    // One free slot is left, so the first touch fills it and the second is read but not stored.
    state->events.Count = ZV_MAX_EVENTS - 1;
    EXPECT_EQ(decode(data, 0x0E, false), data.size());
    EXPECT_EQ(state->events.Count, ZV_MAX_EVENTS);
    // The last slot holds the first touch (09:08), so the second did not overwrite it.
    EXPECT_EQ(state->events.Event[ZV_MAX_EVENTS - 1].DateTime, dateTime(2014, 12, 24, 9, 8, 0));

    // Still read to the end: the header's settings take effect.
    const Bytes header = readerHeader(0x03, {.firmware = 9, .serial = 42});
    EXPECT_EQ(decode(header, 0x0E, false), header.size());
    EXPECT_EQ(state->events.Count, ZV_MAX_EVENTS);
    EXPECT_EQ(state->chip.SensorInfo.Serial, 42);
}

// ---------------------------------------------------------------- round trips

// What the decoder must give for the encoder's entries, built beside them.
struct ExpectedEvent {
    uint8_t type = 0;
    double time = 0.0;
    // An empty optional is not checked, because records leave earlier values in fields they do not
    // set.
    std::optional<double> time2{};
    std::optional<int32_t> info{};
    std::optional<Id> id{};
    std::optional<uint8_t> lengthID{};
    // Checks only ID[0], where a 16-byte alarm puts its detail byte over the identifier left from
    // earlier.
    std::optional<uint8_t> idByte0{};
    // The serial that a reader header's event carries.
    std::optional<int32_t> nuvId{};
};

// Type and time are always compared, and with ==.
void expectEvent(const rEvent& actual, const ExpectedEvent& e, const std::string& where) {
    EXPECT_EQ(actual.EventType, e.type) << where;
    EXPECT_EQ(actual.DateTime, e.time) << where;
    // Only what the event's kind sets; the rest is left from earlier records.
    if (e.time2) {
        EXPECT_EQ(actual.DateTime2, *e.time2) << where;
    }
    if (e.info) {
        EXPECT_EQ(actual.Info, *e.info) << where;
    }
    if (e.id) {
        EXPECT_EQ(idOf(actual), *e.id) << where;
    }
    if (e.lengthID) {
        EXPECT_EQ(actual.lengthID, *e.lengthID) << where;
    }
    if (e.idByte0) {
        EXPECT_EQ(actual.ID.bytes[0], *e.idByte0) << where;
    }
    if (e.nuvId) {
        EXPECT_EQ(actual.NUV_ID, *e.nuvId) << where;
    }
}

// Random entries that the encoder's current layout can carry, with the
// events they must decode to.
class RoundTripPlan {
public:
    // Starts from the run's mask, seconds flag and layout. header() changes these just as the
    // decoder must on reading the block.
    RoundTripPlan(unsigned seed, const kwsim::Format07Start& start)
        : rng_(seed), mask_(start.idMask), seconds_(start.secondsPresent), layout_(start.layout) {}

    // Marker layout draws 45% touches, 15% alarms, 15% keypads, 13% clock changes and 12% headers,
    // which become clock changes when headers are not allowed. The 16-byte layout never draws
    // headers.
    void addRandom(bool headersAllowed) {
        const int pick = uniform(0, 99);
        if (layout_ == kwsim::Format07Layout::Marker) {
            if (pick < 45) return touch();
            if (pick < 60) return alarm();
            if (pick < 75) return keypad();
            if (pick < 88 || !headersAllowed) return clockChange();
            return header();
        }
        if (pick < 40) return touch();
        if (pick < 55) return alarm();
        if (pick < 75) return keypad();
        if (pick < 90) return dataChip();
        return clockChange();
    }

    // Entries feed the encoder. Expected is in decode order and can be longer, since one keypad
    // entry gives one event per key.
    std::vector<kwsim::Format07Entry> entries;
    std::vector<ExpectedEvent> expected;

private:
    // Both bounds are inclusive.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    uint8_t anyByte() { return static_cast<uint8_t>(uniform(0, 255)); }
    bool markers() const { return layout_ == kwsim::Format07Layout::Marker; }

    // Mostly near the last time, so that only some date markers change.
    double nextTime() {
        // Draw 0-9: the year changes on 9, the month on 8 or more, the day on 6 or more and the
        // hour on 4 or more. Minute and second change every time. Days stay at or below 28, so
        // every date exists.
        const int change = uniform(0, 9);
        if (change >= 9) t_.year = uniform(2000, 2099);
        if (change >= 8) t_.month = uniform(1, 12);
        if (change >= 6) t_.day = uniform(1, 28);
        if (change >= 4) t_.hour = uniform(0, 23);
        t_.minute = uniform(0, 59);
        t_.second = uniform(0, 59);
        return time(true);
    }
    // The time as the decoder sees it: the marker layout may drop seconds.
    double time(bool withSeconds) const {
        // value() cannot fail here: day ≤ 28, month 1-12 and hour, minute and second all in range.
        return encodeDateTime(t_.year, t_.month, t_.day, t_.hour, t_.minute, withSeconds ? t_.second : 0, 0)
            .value();
    }
    // A 16-byte record carries its own full clock; the marker layout keeps seconds only while the
    // seconds flag is on.
    double recorded() const { return time(seconds_ || !markers()); }

    Id randomId() {
        Id id;
        for (uint8_t& b : id) b = anyByte();
        return id;
    }

    void touch() {
        const double at = nextTime();
        Id id = randomId();
        if (markers()) {
            // The mask bits in bus order: family, serial from its last stored byte, CRC.
            Id seen{};
            for (std::size_t i = 0; i < 8; ++i) {
                // Identifier index i maps to mask bit i for 0 and 7 and to bit 7-i otherwise; for
                // example, ID[6] is kept under bit 1. Bytes the mask drops stay zero.
                const std::size_t bit = i == 0 || i == 7 ? i : 7 - i;
                if (mask_ >> bit & 1) seen[i] = id[i];
            }
            expected.push_back({.type = 0, .time = recorded(), .id = seen, .lengthID = 3});
        } else {
            // This keeps byte 8 nonzero; SixteenByteRecords shows that a zero byte 8 is read as
            // another kind of record.
            id[0] |= 0x01;
            expected.push_back({.type = 0, .time = at, .info = 0, .id = id, .lengthID = 8});
        }
        entries.push_back(kwsim::Format07Touch{at, id});
    }

    void alarm() {
        const double at = nextTime();
        const auto kind = static_cast<uint8_t>(uniform(0, 7));
        // The marker layout packs info into 12 bits, (a >> 4)*256 + b, and the 16-byte layout
        // allows one byte. Only the 16-byte layout carries a detail byte.
        const auto info = static_cast<uint16_t>(uniform(0, markers() ? 0xFFF : 0xFF));
        const uint8_t detail = markers() ? 0 : anyByte();
        entries.push_back(kwsim::Format07Alarm{at, kind, info, detail});
        ExpectedEvent e{.type = static_cast<uint8_t>(100 + kind), .time = recorded(), .info = info};
        if (!markers()) e.idByte0 = detail;
        expected.push_back(e);
    }

    void keypad() {
        const double at = nextTime();
        // The marker layout takes up to three keys of one nibble each. The 16-byte layout takes up
        // to six keys below 0xFF, since 0xFF ends its key list.
        std::vector<uint8_t> keys(static_cast<std::size_t>(uniform(1, markers() ? 3 : 6)));
        for (uint8_t& k : keys) k = static_cast<uint8_t>(uniform(0, markers() ? 0x0F : 0xFE));
        for (const uint8_t k : keys) expected.push_back({.type = 7, .time = recorded(), .info = k});
        entries.push_back(kwsim::Format07Keypad{at, keys});
    }

    void dataChip() {
        const double at = nextTime();
        Id id = randomId();
        // This makes the family byte 0x0C with ID[1] zero, the form the data-chip record is
        // expected to decode to.
        id[0] = 0x0C;
        id[1] = 0;
        entries.push_back(kwsim::Format07DataChip{at, id});
        expected.push_back({.type = 10, .time = at, .id = id, .lengthID = 8});
    }

    void clockChange() {
        // oldTime is when the change was recorded and before is that time as decoded. The second
        // nextTime moves t_ to the new clock, so later entries lie near it, as the decoder's
        // running date does.
        const double oldTime = nextTime();
        const double before = recorded();
        const double newClock = nextTime();
        entries.push_back(kwsim::Format07ClockChange{oldTime, newClock});
        expected.push_back({.type = 8, .time = before, .time2 = newClock});
    }

    void header() {
        const double at = nextTime();
        kwsim::Format07ReaderHeader h{anyByte(), at, {}};
        for (uint8_t& b : h.block) b = anyByte();
        // One header in eight switches to the 16-byte layout; the rest keep the marker layout with
        // firmware 0-128.
        const bool sixteen = uniform(0, 7) == 0;
        h.block[0] = sixteen ? 129 : static_cast<uint8_t>(uniform(0, 128));
        // Zero half the time; otherwise a random byte, which can itself be zero.
        h.block[0x6D] = static_cast<uint8_t>(uniform(0, 1) * anyByte());
        // Little-endian from 0x0C-0x0F. The top byte is shifted as unsigned so that a set high bit
        // does not shift into an int's sign.
        const int32_t serial = static_cast<int32_t>(h.block[0x0C] | h.block[0x0D] << 8 | h.block[0x0E] << 16 |
                                                    static_cast<uint32_t>(h.block[0x0F]) << 24);
        entries.push_back(h);
        expected.push_back({.type = 1, .time = at, .nuvId = serial});
        // Later entries must be expected with the block's mask, seconds flag and layout, the
        // settings the decoder takes from it.
        mask_ = h.block[0x6E];
        seconds_ = h.block[0x6D] != 0;
        layout_ = sixteen ? kwsim::Format07Layout::SixteenByte : kwsim::Format07Layout::Marker;
    }

    // Seeded from the test's seed, so each failing seed reproduces the same entries.
    std::mt19937 rng_;
    uint8_t mask_;
    bool seconds_;
    kwsim::Format07Layout layout_;
    struct {
        // The running time starts at 2014-12-24 09:08:00 and nextTime changes it step by step.
        int year = 2014, month = 12, day = 24, hour = 9, minute = 8, second = 0;
    } t_;
};

class Format07RoundTrip : public Format07Test {
protected:
    // Encodes random entries of one seed, decodes them and compares.
    void expectRoundTrip(unsigned seed, const kwsim::Format07Start& start, bool headers) {
        // Called in a loop, so each seed starts from a fresh table.
        SetUp();
        // A 16-byte start needs a sensor with firmware 129, or the decoder would read the stream
        // as markers.
        if (start.layout == kwsim::Format07Layout::SixteenByte) attachReader(129);
        RoundTripPlan plan(seed, start);
        for (int i = 0; i < 120; ++i) plan.addRandom(headers);
        const Bytes data = kwsim::encodeFormat07(plan.entries, start);
        // Decoded with the start's mask and seconds flag, the same ones the encoder was given.
        EXPECT_EQ(decode(data, start.idMask, start.secondsPresent), data.size()) << "seed " << seed;
        const std::vector<rEvent> events = appended();
        // ASSERT stops here on a count mismatch, before pairing events by index.
        ASSERT_EQ(events.size(), plan.expected.size()) << "seed " << seed;
        for (std::size_t i = 0; i < events.size(); ++i) {
            expectEvent(events[i], plan.expected[i], "seed " + std::to_string(seed) + " event " + std::to_string(i));
        }
    }
};

// Random masks and seconds at the start, reader headers that change them and
// may switch to the 16-byte layout.
TEST_F(Format07RoundTrip, MarkerLayout) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // A second generator from the same seed picks the start: the mask is the low byte of the
        // first draw and seconds come from the parity of the second.
        std::mt19937 pickStart(seed);
        const kwsim::Format07Start start{.idMask = static_cast<uint8_t>(pickStart()),
                                         .secondsPresent = pickStart() % 2 == 0};
        expectRoundTrip(seed, start, true);
    }
}

TEST_F(Format07RoundTrip, SixteenByteLayout) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Headers are off; addRandom never draws them in this layout anyway.
        expectRoundTrip(seed, {.layout = kwsim::Format07Layout::SixteenByte}, false);
    }
}

}  // namespace
}  // namespace zorvik
