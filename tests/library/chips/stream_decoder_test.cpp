// The reader byte stream decoder on hand-built streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "chips/event_decoding.h"
#include "library/chips/event_test_support.h"
#include "zorvik.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using kwsim::dateTime;
using test::DoubleTouchHost;
using test::storedId;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Headers transfer at 2025-11-15 06:10:00, a Saturday (2025 mod 4 = 1).
const Bytes kHeaderTime = {0x00, 0x10, 0x06, 0x55, 0xD1};
const double kTransferred = dateTime(2025, 11, 15, 6, 10, 0);

Bytes header(uint8_t marker, Bytes serialLittleEndian = {0x45, 0x23, 0x01, 0x00}) {
    return cat({{marker}, kHeaderTime, serialLittleEndian});
}
const Bytes kFullHeader = header(0xA5);     // reader 74565
const Bytes kCompactHeader = header(0xFE);  // reader 74565

// Full-form touches on Friday 2025-11-14 at 22:03:27 and 22:03:48.
Bytes fullTouch(Bytes id, uint8_t second = 0x27) { return cat({{second, 0x03, 0x22, 0x54, 0xB1}, id}); }
// The compact date 22:xx on 2025-11-14.
const Bytes kEscape = {0xF0, 0x22, 0x54, 0x11};
const Bytes kUnusedHalf = {0xFF, 0xFF, 0xFF, 0xFF};

class StreamDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        // Earlier decodes left garbage everywhere.
        std::memset(rig.state->events.Event, 0xEE, 8 * sizeof(rEvent));
    }

    void decode(const Bytes& stream) { decodeStream(*rig.state, stream); }
    const rEvent& event(int32_t index) const { return rig.event(index); }

    void expectTouch(int32_t index, double time, const Bytes& id, uint8_t type = 0) const {
        SCOPED_TRACE("event " + std::to_string(index));
        const rEvent& e = event(index);
        EXPECT_EQ(e.EventType, type);
        EXPECT_DOUBLE_EQ(e.DateTime, time);
        EXPECT_EQ(e.lengthID, id.size());
        EXPECT_EQ(test::idOf(e), storedId(id));
    }

    test::DecoderRig rig;
};

TEST_F(StreamDecoder, EmptyStreamLeavesTheTableAlone) {
    rig.state->events.Count = 7;
    const Bytes stream = {0xA5};
    decodeStream(*rig.state, std::span(stream).first(0));
    EXPECT_EQ(rig.count(), 7);
    EXPECT_EQ(event(1).EventType, 0xEE);
}

TEST_F(StreamDecoder, FullFormHeaderAndTouch) {
    decode(cat({kFullHeader, fullTouch({0x12, 0x34, 0x56})}));

    ASSERT_EQ(rig.count(), 3);
    EXPECT_EQ(event(1).EventType, 2);
    EXPECT_DOUBLE_EQ(event(1).DateTime, test::decodingNow());
    EXPECT_EQ(event(2).EventType, 1);
    EXPECT_EQ(event(2).NUV_ID, 74565);
    EXPECT_DOUBLE_EQ(event(2).DateTime, kTransferred);
    // Every identifier byte the touch does not carry is zero, the CRC too.
    expectTouch(3, dateTime(2025, 11, 14, 22, 3, 27), {0x12, 0x34, 0x56});
    EXPECT_EQ(test::idOf(event(3)), (test::IdBytes{0, 0, 0, 0, 0x56, 0x34, 0x12, 0}));
    // Nothing of what the slot held before is left: the host's working
    // fields are zero.
    EXPECT_EQ(event(3).NUV_ID, 0);
    EXPECT_EQ(event(3).idSyn, 0);
    EXPECT_EQ(event(3).da.year, 0u);
}

TEST_F(StreamDecoder, DoubleTouchesFollowTheHostsAnswer) {
    struct Case {
        std::string what;
        bool callback;
        bool ignore;
        Bytes id;
        int32_t count;
    };
    const Case cases[] = {
        {"no callback keeps both", false, false, {0x12, 0x34, 0x56}, 4},
        {"host keeps doubles", true, false, {0x12, 0x34, 0x56}, 4},
        {"host ignores doubles", true, true, {0x12, 0x34, 0x56}, 3},
        {"special code 05 00 00 is kept", true, true, {0x05, 0x00, 0x00}, 4},
        {"0F 00 00 is the last special code", true, true, {0x0F, 0x00, 0x00}, 4},
        {"10 00 00 is no special code", true, true, {0x10, 0x00, 0x00}, 3},
        {"05 00 01 is no special code", true, true, {0x05, 0x00, 0x01}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.state->nuvSettings.IgnoreDoubleTouch = nullptr;
        if (c.callback) DoubleTouchHost::install(*rig.state, c.ignore);
        decode(cat({kFullHeader, fullTouch(c.id, 0x27), fullTouch(c.id, 0x48)}));
        EXPECT_EQ(rig.count(), c.count);
        expectTouch(3, dateTime(2025, 11, 14, 22, 3, 27), c.id);
        if (c.callback) {
            EXPECT_EQ(DoubleTouchHost::asked, std::vector<int64_t>{74565});
        }
    }
}

TEST_F(StreamDecoder, HostIsAskedWithTheSerialSignExtended) {
    DoubleTouchHost::install(*rig.state, false);
    decode(cat({header(0xA5, {0xFF, 0xFF, 0xFF, 0xFF}), header(0xA5, {0x00, 0x00, 0x00, 0x80})}));
    EXPECT_EQ(DoubleTouchHost::asked, (std::vector<int64_t>{-1, std::numeric_limits<int32_t>::min()}));
    EXPECT_EQ(event(2).NUV_ID, -1);
}

// With the host ignoring doubles: only an event equal to the one right
// before it goes.
TEST_F(StreamDecoder, RepeatsAreEqualNeighbours) {
    const Bytes id = {0x12, 0x34, 0x56};
    struct Case {
        std::string what;
        Bytes stream;
        int32_t count;
    };
    const Case cases[] = {
        {"one-byte records in a row", cat({kFullHeader, {0xBB, 0xBB}}), 3},
        {"the same reader's header twice", cat({kFullHeader, kFullHeader}), 2},
        {"two readers", cat({kFullHeader, header(0xA5, {0x46, 0x23, 0x01, 0x00})}), 3},
        {"a record between two touches", cat({kFullHeader, fullTouch(id), {0xBB}, fullTouch(id)}), 5},
        {"a 6-byte and a 3-byte identifier that begin alike",
         cat({kFullHeader, {0xFA}, kEscape, {0xFF, 0xFF, 0xFF}, {0xFA, 0x0C, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
              {0x3C}, id, kUnusedHalf}),
         4},
        {"invalid touches compare by identifier", cat({kCompactHeader, {0x3C}, id, {0x42}, id}), 3},
        {"doubles across the halves of compact records",
         cat({kCompactHeader, kEscape, {0x3C}, id, {0x3D}, id, {0x3E}, id}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoubleTouchHost::install(*rig.state, true);
        decode(c.stream);
        EXPECT_EQ(rig.count(), c.count);
    }
}

TEST_F(StreamDecoder, CompactRecordsTakeTheirDateFromEscapes) {
    decode(cat({kCompactHeader, kEscape, {0x3C, 0x21, 0x22, 0x23},
                // Only the time byte marks a second half unused.
                {0x42, 0x31, 0x32, 0x33}, {0xFF, 0x41, 0x42, 0x43},
                // Past midnight: 00:01:15 on Saturday the 15th.
                {0xF0, 0x00, 0x55, 0x11}, {0x05, 0x51, 0x52, 0x53}}));

    ASSERT_EQ(rig.count(), 5);
    EXPECT_EQ(event(2).EventType, 1);
    expectTouch(3, dateTime(2025, 11, 14, 22, 15, 0), {0x21, 0x22, 0x23});
    expectTouch(4, dateTime(2025, 11, 14, 22, 16, 30), {0x31, 0x32, 0x33});
    expectTouch(5, dateTime(2025, 11, 15, 0, 1, 15), {0x51, 0x52, 0x53});
}

TEST_F(StreamDecoder, MarkerValuedTimesAreReadFromTheirSubstitutes) {
    // 0xFC stands for 0xA5 (22:41:15), 0xFD for 0xBB (22:46:45), in either
    // half and after 0xFA.
    decode(cat({kCompactHeader, kEscape, {0xFC, 0x21, 0x22, 0x23}, {0xFD, 0x31, 0x32, 0x33},
                {0xFC, 0x41, 0x42, 0x43}, {0xFA, 0xFD, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66}}));

    ASSERT_EQ(rig.count(), 6);
    expectTouch(3, dateTime(2025, 11, 14, 22, 41, 15), {0x21, 0x22, 0x23});
    expectTouch(4, dateTime(2025, 11, 14, 22, 46, 45), {0x31, 0x32, 0x33});
    expectTouch(5, dateTime(2025, 11, 14, 22, 41, 15), {0x41, 0x42, 0x43});
    expectTouch(6, dateTime(2025, 11, 14, 22, 46, 45), {0x61, 0x62, 0x63, 0x64, 0x65, 0x66});
}

TEST_F(StreamDecoder, SixByteTouchesLeaveTheStreamInCompactForm) {
    decode(cat({kFullHeader, {0xFA}, kEscape, {0xFF, 0xFF, 0xFF},  // date only
                {0xFA, 0x3C, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66}, {0x42, 0x31, 0x32, 0x33}, kUnusedHalf}));

    ASSERT_EQ(rig.count(), 4);
    expectTouch(3, dateTime(2025, 11, 14, 22, 15, 0), {0x61, 0x62, 0x63, 0x64, 0x65, 0x66});
    EXPECT_EQ(test::idOf(event(3)), (test::IdBytes{0, 0x66, 0x65, 0x64, 0x63, 0x62, 0x61, 0}));
    expectTouch(4, dateTime(2025, 11, 14, 22, 16, 30), {0x31, 0x32, 0x33});
}

// A decode writes every field of the slots it uses: what an earlier decode
// left there (another reader's touch, the host's working fields) never
// passes for part of this one's events.
TEST_F(StreamDecoder, EveryFieldOfAnEventComesFromItsOwnDecode) {
    decode(cat({kFullHeader, fullTouch({0x12, 0x34, 0x56}), fullTouch({0x21, 0x22, 0x23})}));
    rig.state->events.Event[2].idSyn = 99;

    // A second reader's two headers and a one-byte record land on slots 2-4.
    decode(cat({header(0xA5, {0x46, 0x23, 0x01, 0x00}), header(0xA5, {0x47, 0x23, 0x01, 0x00}), {0xBB}}));

    ASSERT_EQ(rig.count(), 4);
    rEvent header{};
    header.EventType = 1;
    header.NUV_ID = 74567;
    header.DateTime = kTransferred;
    rEvent oneByte{};
    oneByte.EventType = 99;
    rEvent download{};
    download.EventType = 2;
    download.DateTime = test::decodingNow();
    for (const auto& [index, expected] : {std::pair{1, download}, std::pair{3, header}, std::pair{4, oneByte}}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(std::memcmp(&event(index), &expected, sizeof(rEvent)), 0);
    }

    // Nor does a slot given back within the decode: a dropped repeat's time
    // and identifier do not stay in the one-byte record that takes its slot.
    DoubleTouchHost::install(*rig.state, true);
    decode(cat({kFullHeader, fullTouch({0x12, 0x34, 0x56}, 0x27), fullTouch({0x12, 0x34, 0x56}, 0x48), {0xBB}}));
    ASSERT_EQ(rig.count(), 4);
    EXPECT_EQ(std::memcmp(&event(4), &oneByte, sizeof(rEvent)), 0);
}

TEST_F(StreamDecoder, InvalidTimes) {
    const Bytes id = {0x12, 0x34, 0x56};
    // BCD day 0x32 (0x72 with the year bits) is no day.
    decode(cat({kFullHeader, {0x27, 0x03, 0x22, 0x72, 0xB1}, id}));
    ASSERT_EQ(rig.count(), 3);
    expectTouch(3, 0.0, id, 254);

    // Before the first escape compact touches have no date.
    decode(cat({kCompactHeader, {0x3C, 0x21, 0x22, 0x23}, {0x42, 0x31, 0x32, 0x33},
                {0xFA, 0x42, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66}}));
    ASSERT_EQ(rig.count(), 5);
    expectTouch(3, 0.0, {0x21, 0x22, 0x23}, 254);
    expectTouch(4, 0.0, {0x31, 0x32, 0x33}, 254);
    expectTouch(5, 0.0, {0x61, 0x62, 0x63, 0x64, 0x65, 0x66}, 254);

    // A header without a valid time was transferred now.
    decode(cat({{0xA5, 0, 0, 0, 0, 0, 0x45, 0x23, 0x01, 0x00}}));
    ASSERT_EQ(rig.count(), 2);
    EXPECT_DOUBLE_EQ(event(2).DateTime, test::decodingNow());
}

TEST_F(StreamDecoder, TouchTimesAtTheEdgesOfTheCalendar) {
    struct Case {
        std::string what;
        double now;
        Bytes time;
        double expected;  // 0.0: no valid time
    };
    const Case cases[] = {
        {"24:00:00 is the next midnight", test::decodingNow(), {0x00, 0x00, 0x24, 0x54, 0xB1},
         dateTime(2025, 11, 15)},
        {"the same hour of the next day", test::decodingNow(), {0x00, 0x03, 0x22, 0x55, 0xD1},
         dateTime(2025, 11, 15, 22, 3, 0)},
        {"the same hour and day of the next month", test::decodingNow(), {0x00, 0x03, 0x22, 0x54, 0x12},
         dateTime(2025, 12, 14, 22, 3, 0)},
        {"24:00:01 is no time", test::decodingNow(), {0x01, 0x00, 0x24, 0x54, 0xB1}, 0.0},
        {"hour 25", test::decodingNow(), {0x00, 0x00, 0x25, 0x54, 0xB1}, 0.0},
        {"minute 0x5A reads as 60", test::decodingNow(), {0x00, 0x5A, 0x22, 0x54, 0xB1}, 0.0},
        {"second 60", test::decodingNow(), {0x60, 0x00, 0x22, 0x54, 0xB1}, 0.0},
        {"29 February of a leap year", dateTime(2024, 3, 1), {0x00, 0x30, 0x10, 0x29, 0x02},
         dateTime(2024, 2, 29, 10, 30, 0)},
        {"29 February of 2025", dateTime(2025, 3, 1), {0x00, 0x30, 0x10, 0x69, 0x02}, 0.0},
        {"the day before day 0", dateTime(1899, 12, 29, 18, 0, 0), {0x00, 0x00, 0x12, 0xE9, 0x12},
         dateTime(1899, 12, 29, 12, 0, 0)},
    };
    const Bytes id = {0x12, 0x34, 0x56};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.idle.clock.setNow(c.now);
        // The same day's touch first, so that both ways to a time are taken.
        decode(cat({kFullHeader, fullTouch(id), c.time, id}));
        ASSERT_EQ(rig.count(), 4);
        expectTouch(4, c.expected, id, c.expected == 0.0 ? 254 : 0);
    }
}

TEST_F(StreamDecoder, StopsAtTheFirstRecordBoundaryFrom9800) {
    // Full-form touches start at 10 + 8k; the one at 9794 is the last that
    // starts before 9800, and it is read whole.
    Bytes touches = kFullHeader;
    for (unsigned k = 0; touches.size() < 20000; ++k) {
        const Bytes t = fullTouch({static_cast<uint8_t>(0x80 | k >> 8), static_cast<uint8_t>(k), 0x77});
        touches.insert(touches.end(), t.begin(), t.end());
    }
    touches.resize(20000);
    decode(touches);
    ASSERT_EQ(rig.count(), 2 + 1224);
    expectTouch(rig.count(), dateTime(2025, 11, 14, 22, 3, 27), {0x80 | 1223 >> 8, 1223 & 0xFF, 0x77});

    // One-byte records: exactly 9800 of them.
    decode(Bytes(20000, 0xBB));
    EXPECT_EQ(rig.count(), 1 + 9800);
}

// A G3 reader's data inside the stream: 0xFB, the hardware byte and the
// reader block, then format-07 records.
Bytes g3Head(uint16_t dataLength) { return cat({{0xFB, 0x03}, test::g3ReaderBlock(kTransferred, 100307, dataLength)}); }
// 2025-11-14, hour 20 + 2, minute 8, second 27, identifier 12 34 56.
const Bytes kFormat07Touch = {0xF7, 0x25, 0x11, 0xF6, 0x14, 0xF5, 0x22, 0x27, 0x12, 0x34, 0x56};

TEST_F(StreamDecoder, Format07BlocksAppendTheirEventsAndTheStreamGoesOn) {
    decode(cat({kFullHeader, {0xBB}, g3Head(12), kFormat07Touch, {0xFF}, {0xBB}}));

    ASSERT_EQ(rig.count(), 6);
    EXPECT_EQ(event(3).EventType, 99);
    EXPECT_EQ(event(4).EventType, 1);
    EXPECT_EQ(event(4).NUV_ID, 100307);
    EXPECT_DOUBLE_EQ(event(4).DateTime, kTransferred);
    expectTouch(5, dateTime(2025, 11, 14, 22, 8, 27), {0x12, 0x34, 0x56});
    EXPECT_EQ(event(6).EventType, 99);

    // A block whose header claims more than the stream holds ends with it.
    decode(cat({kFullHeader, g3Head(0x1000), kFormat07Touch}));
    EXPECT_EQ(rig.count(), 4);
}

// Data cut inside a record (a download stopped short): the fragment gives no
// event and nothing past the data is read.
TEST_F(StreamDecoder, RecordCutByTheEndOfTheDataIsNotDecoded) {
    const Bytes touch = fullTouch({0x12, 0x34, 0x56});
    struct Case {
        std::string what;
        Bytes stream;
        int32_t count;
    };
    const Case cases[] = {
        {"reader header", {0xA5, 0x00, 0x10, 0x06, 0x55, 0xD1, 0x45, 0x23, 0x01}, 1},
        {"full-form touch", cat({kFullHeader, touch, Bytes(touch.begin(), touch.end() - 1)}), 3},
        {"six-byte touch", cat({kCompactHeader, kEscape, kUnusedHalf, {0xFA, 0x3C, 0x61, 0x62, 0x63, 0x64, 0x65}}),
         2},
        {"first compact half", cat({kCompactHeader, kEscape, {0x3C, 0x21, 0x22}}), 2},
        {"second compact half", cat({kCompactHeader, kEscape, {0x3C, 0x21, 0x22, 0x23, 0x42, 0x31, 0x32}}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes beyond the data that a decoder reading past it would take.
        std::memset(rig.state->decodeBuffer, 0x3C, sizeof rig.state->decodeBuffer);
        decodeStream(*rig.state, c.stream);
        EXPECT_EQ(rig.count(), c.count);
    }
    expectTouch(3, dateTime(2025, 11, 14, 22, 15, 0), {0x21, 0x22, 0x23});
}

TEST_F(StreamDecoder, StreamsLongerThanTheBufferAreCut) {
    // 70000 bytes would overrun the private copy; the decode reads the
    // first 65536 and leaves the state's other members alone.
    rig.state->debugDownload.downloadTo = 1234;
    decode(Bytes(70000, 0xBB));
    EXPECT_EQ(rig.count(), 1 + 9800);
    EXPECT_EQ(rig.state->debugDownload.downloadTo, 1234);
}

// The export on the process's own state: bytes 0..n are copied, the first n
// decoded.
TEST(StreamDecoderExport, CopiesOneByteMoreThanItDecodes) {
    LibraryState& state = libraryState();
    state.nuvSettings.IgnoreDoubleTouch = nullptr;
    state.events.Count = 5;
    state.downloadData[0] = 0x11;

    const Bytes stream = {0xBB, 0xBB, 0xBB, 0x7E};
    Chip_Decode_Download(stream.data(), -1);
    EXPECT_EQ(state.events.Count, 5) << "a negative count does nothing";
    EXPECT_EQ(state.downloadData[0], 0x11);

    Chip_Decode_Download(stream.data(), 3);
    EXPECT_EQ(state.events.Count, 4);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), state.downloadData));

    // Counts beyond the buffer are cut to it: 65537 bytes are copied.
    Bytes huge(70001, 0xBB);
    huge[65536] = 0x42;
    state.downloadData[65536] = 0;
    Chip_Decode_Download(huge.data(), 70000);
    EXPECT_EQ(state.events.Count, 1 + 9800);
    EXPECT_EQ(state.downloadData[65536], 0x42);
}

}  // namespace
}  // namespace zorvik
