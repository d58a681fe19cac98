// G2 readers on the simulated USB adapter, on virtual time: the emulation
// frames byte for byte, downloads that round-trip the simulator's own
// stream encoder, the block and header checks, stopping, the time chip and
// the fill with simulated touches.
#include "devices/g2_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/communication.h"
#include "foundation/date_time.h"
#include "foundation/library_state.h"
#include "library/support/host_callbacks.h"
#include "simulator.h"
#include "simulator/adapters/adapter_test_support.h"

namespace zorvik {
namespace {

using kwsim::FaultKind;
using kwsim::FaultRule;
using kwsim::testing::Bytes;
using kwsim::testing::concat;
using nlohmann::json;
using test::HostCallbacks;

constexpr uint8_t kEmulateDataChip = 0xD5;
const Bytes kLoadDataChip{0x09, 0xD9, 0x0C, 0xEF, 0xA7, 0x07, 0x00, 0x00, 0x00, 0xEC};

double at(int year, int month, int day, int hour, int minute, int second) {
    return *encodeDateTime(year, month, day, hour, minute, second, 0);
}

// A standard info page of the emulated DS1996 written out by hand: "KWC",
// end 0x0020, maximum 0x2000, the key, "VARNO", 00 00 01, 'T', the CRC16.
Bytes infoPage(uint8_t key, const Bytes& time5 = Bytes(5, 0), const Bytes& time7 = Bytes(7, 0)) {
    Bytes page = concat({{'K', 'W', 'C', 0x20, 0x00, 0x00, 0x20, key, 0x00}, time5, {'V', 'A', 'R', 'N', 'O'},
                         {0x00, 0x00, 0x01}, time7, {0x54}});
    const uint16_t crc = kwsim::testing::referenceCrc16(page);
    page.push_back(static_cast<uint8_t>(crc));
    page.push_back(static_cast<uint8_t>(crc >> 8));
    return page;
}

// The USB adapter with a G2 reader on it and a library state on the
// simulated platform, the reader found by a touch.
class G2ReaderOnUsbTest : public ::testing::Test {
protected:
    static json oneTouchReader() {
        return {{"serial", 200101},
                {"clock", "2026-12-13T07:30:00"},
                {"touches", json::array({{{"time", "2026-12-13T06:10:20"}, {"id", "A1B2C3"}}})}};
    }

    void install(const json& reader) {
        state.reset();
        simulator = std::make_unique<kwsim::Simulator>(json{{"usbAdapter", {{"g2Reader", reader}}}}, clock);
        state = std::make_unique<LibraryState>(simulator->platform());
        HostCallbacks::reset();
        state->runtime.setDataShow(&HostCallbacks::show);
        state->runtime.setApplicationPM(&HostCallbacks::pump);
        state->downloader.model = ZV_MODEL_KWD;
        ASSERT_EQ(startCommunication(*state), ZV_OK);
        ASSERT_EQ(chipTouch(*state), ZV_OK);
        ASSERT_EQ(state->chip.Sensor, 1);
        ASSERT_EQ(state->chip.SensorInfo.Hardware, 1);
        firmware().frameLog().clear();
    }
    void SetUp() override { install(oneTouchReader()); }
    void TearDown() override { HostCallbacks::reset(); }

    kwsim::KwuFirmware& firmware() { return simulator->usbAdapter()->firmware(); }
    kwsim::G2Reader& reader() { return *simulator->g2Reader(); }
    bool logged(uint8_t code, const std::string& label) const {
        return state->runtime.log().full().find(label + ": " + std::to_string(code) + " ") != std::string::npos;
    }
    const rEvent& event(int32_t index) const { return state->events.Event[index - 1]; }
    // The identifier of a touch event as the stream carried it.
    Bytes touchId(int32_t index) const {
        const rEvent& e = event(index);
        Bytes id;
        for (int i = 0; i < e.lengthID; ++i) id.push_back(e.ID.bytes[6 - i]);
        return id;
    }
    // Events 3 onward against the reader's touches, from the first.
    void expectTouches(const std::vector<kwsim::RoundEntry>& entries, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const auto& touch = std::get<kwsim::Touch>(entries[static_cast<size_t>(i)]);
            EXPECT_EQ(event(3 + i).EventType, 0);
            EXPECT_EQ(touchId(3 + i), touch.id);
            EXPECT_NEAR(event(3 + i).DateTime, touch.time, 1.0 / 86400);
        }
    }

    VirtualClock clock;
    std::unique_ptr<kwsim::Simulator> simulator;
    std::unique_ptr<LibraryState> state;
};

TEST_F(G2ReaderOnUsbTest, DownloadFramesCarryTheDataChipAndTheHeaderOfThePurpose) {
    const struct {
        uint8_t purpose;
        uint8_t key;
        size_t keptTouches;
    } cases[] = {{10, 0x00, 0}, {2, 0xAA, 1}, {1, 0x00, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.purpose});
        install(oneTouchReader());
        state->chip.Purpose = c.purpose;
        EXPECT_EQ(g2Download(*state), ZV_OK);
        EXPECT_EQ(firmware().frameLog().requests(),
                  (std::vector<Bytes>{kLoadDataChip, concat({{0x21, 0xDA}, infoPage(c.key)}), {0x01, 0xD5}}));
        EXPECT_EQ(reader().entries().size(), c.keptTouches);
        EXPECT_EQ(state->chip.Purpose, c.purpose) << "the record still describes the reader";
        EXPECT_EQ(state->chip.Sensor, 1);
    }
}

TEST_F(G2ReaderOnUsbTest, NightDownloadDecodesToTheReadersRounds) {
    install({{"serial", 100231}, {"form", "full"}, {"clock", "2026-12-13T07:30:00"}, {"night", {{"seed", 5}}}});
    const std::vector<kwsim::RoundEntry> entries = reader().entries();
    const double dumpedAt = reader().clockNow();
    const Bytes stream = kwsim::encodeStream({kwsim::ReaderRound{100231, dumpedAt, kwsim::RecordForm::Full, entries}});
    ASSERT_GT(stream.size(), 300u) << "more than a few blocks";

    ASSERT_EQ(g2Download(*state), ZV_OK);
    EXPECT_EQ(Bytes(state->downloadData, state->downloadData + state->downloadedBytes), stream);
    ASSERT_EQ(state->events.Count, static_cast<int32_t>(entries.size()) + 2);
    EXPECT_EQ(event(1).EventType, 2);
    EXPECT_EQ(event(2).EventType, 1);
    EXPECT_EQ(event(2).NUV_ID, 100231);
    EXPECT_NEAR(event(2).DateTime, dumpedAt, 1.0 / 86400);
    expectTouches(entries, static_cast<int32_t>(entries.size()));
    ASSERT_FALSE(HostCallbacks::progress.empty());
    EXPECT_DOUBLE_EQ(HostCallbacks::progress.back(), 100.0);
    EXPECT_DOUBLE_EQ(HostCallbacks::progress.front(), 64 / 8192.0 * 100);
}

TEST_F(G2ReaderOnUsbTest, BlocksOutOfOrderOrABadHeaderGive185) {
    // The one-touch reader sends one data block (index 0: n = 18, 19 bytes,
    // the closing zero at byte 23), then the header.
    const struct {
        const char* name;
        FaultRule fault;
        uint8_t status;
        const char* label;
    } cases[] = {
        {"data block from 0x40", FaultRule::of(FaultKind::WrongAddress, 32).atPair(0), 185, "KWU.Read"},
        {"header from 0x20", FaultRule::of(FaultKind::WrongAddress, 32).atPair(1), 185, "KWU.Read"},
        {"header CRC", FaultRule::of(FaultKind::FlipBit, 34 * 8).atPair(1), 185, "KWU.DownloadSensor_G2"},
        {"header not closed", FaultRule::of(FaultKind::FlipBit, 36 * 8).atPair(1), 185, "KWU.DownloadSensor_G2"},
        {"page length beyond the block", FaultRule::of(FaultKind::FlipBit, 3 * 8 + 5).atPair(0), 185, "KWU.Read"},
        // Not taken: the header's end address then reaches beyond the data.
        {"data block not closed", FaultRule::of(FaultKind::FlipBit, 23 * 8).atPair(0), 185, "KWU.DownloadSensor_G2"},
        {"short block", FaultRule::of(FaultKind::DropBytes, 1).atPair(0), 181, "KWU.Read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install(oneTouchReader());
        firmware().faults().add(c.fault.onCommand(kEmulateDataChip));
        EXPECT_EQ(g2Download(*state), c.status);
        EXPECT_TRUE(logged(c.status, c.label)) << state->runtime.log().full();
        EXPECT_EQ(state->events.Count, 0);
        EXPECT_EQ(state->downloadedBytes, 0);
        // Nothing of the broken stream is left for the next request.
        EXPECT_EQ(chipTouch(*state), ZV_OK);
    }
}

TEST_F(G2ReaderOnUsbTest, AnEmptyReaderGives225) {
    install({{"serial", 200101}});
    state->events.Count = 7;
    EXPECT_EQ(g2Download(*state), ZV_STATUS_NOTHING_TO_DOWNLOAD);
    EXPECT_TRUE(logged(ZV_STATUS_NOTHING_TO_DOWNLOAD, "KWU.DownloadSensor_G2"));
    EXPECT_EQ(state->events.Count, 0);
    EXPECT_EQ(state->downloadedBytes, 0);
}

TEST_F(G2ReaderOnUsbTest, StopKeepsAndDecodesWhatArrivedAndGives255) {
    install({{"serial", 100231}, {"form", "full"}, {"clock", "2026-12-13T07:30:00"}, {"night", {{"seed", 5}}}});
    const std::vector<kwsim::RoundEntry> entries = reader().entries();
    // The stop comes while the third block is awaited: two blocks are in.
    HostCallbacks::onPump = [&] {
        if (HostCallbacks::progress.size() == 2) state->runtime.requestStop();
    };
    EXPECT_EQ(g2Download(*state), ZV_STATUS_STOPPED);
    EXPECT_TRUE(logged(ZV_STATUS_STOPPED, "KWU.DownloadSensor_G2"));
    EXPECT_EQ(state->downloadedBytes, 64);
    // The header (10 bytes) and the 6 whole touches of the 64 bytes.
    ASSERT_GE(state->events.Count, 2 + 6);
    EXPECT_EQ(event(2).NUV_ID, 100231);
    expectTouches(entries, 6);
    EXPECT_TRUE(entries.size() > 6) << "more was there to read";

    state->runtime.clearStop();
    EXPECT_EQ(chipTouch(*state), ZV_OK) << "the rest of the stream is gone";
}

TEST_F(G2ReaderOnUsbTest, TimeChipInAG2ReaderSetsItsClock) {
    // 2014-12-24 08:30:00, a Wednesday.
    state->chip.Purpose = 3;
    state->chip.DateTime = at(2014, 12, 24, 8, 30, 0);
    ASSERT_EQ(chipCreate(*state), ZV_OK);
    const Bytes page = infoPage(0x5A, {0x00, 0x30, 0x08, 0xA4, 0x72}, {0x00, 0x30, 0x08, 0x24, 0x03, 0x12, 0x14});
    EXPECT_EQ(firmware().frameLog().requests(),
              (std::vector<Bytes>{kLoadDataChip, concat({{0x21, 0xDA}, page}), {0x01, 0xD4}}));
    EXPECT_NEAR(reader().clockNow(), at(2014, 12, 24, 8, 30, 0), 1.0 / 86400);
    EXPECT_EQ(reader().entries().size(), 1u) << "no touch recorded";
    EXPECT_EQ(state->chip.Purpose, 3);

    firmware().faults().add(FaultRule::of(FaultKind::Status, 2).onCommand(0xD4));
    EXPECT_EQ(chipCreate(*state), ZV_STATUS_ADAPTER_REFUSED);
    EXPECT_TRUE(logged(ZV_STATUS_ADAPTER_REFUSED, "G2_WriteChipPage"));
}

// The three identities in turn (wire order), and what the reader keeps of
// each: serial bytes 1-3.
const Bytes kFill[3] = {{0x01, 0x80, 0x3F, 0xD6, 0x02, 0x00, 0x00, 0x7B},
                        {0x01, 0x89, 0xDE, 0x39, 0x09, 0x00, 0x00, 0xE8},
                        {0x01, 0xD9, 0x0D, 0xD6, 0x02, 0x00, 0x00, 0xC4}};

TEST_F(G2ReaderOnUsbTest, FillSensorTouchesCountPlusOneTimesByTouchNumberModuloThree) {
    for (const int32_t count : {1, 4}) {
        SCOPED_TRACE(count);
        install({{"serial", 200101}});
        g2FillSensor(*state, count, 250);
        std::vector<Bytes> expected{concat({{0x09, 0xD9}, kFill[0]})};
        for (int32_t touch = 0; touch <= count; ++touch) {
            expected.push_back(concat({{0x09, 0xD9}, kFill[touch % 3]}));
            expected.push_back({0x01, 0xD4});
        }
        EXPECT_EQ(firmware().frameLog().requests(), expected);
        const auto& entries = reader().entries();
        ASSERT_EQ(entries.size(), static_cast<size_t>(count) + 1);
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& touch = std::get<kwsim::Touch>(entries[i]);
            EXPECT_EQ(touch.id, Bytes(kFill[i % 3].begin() + 1, kFill[i % 3].begin() + 4));
            if (i > 0) {
                EXPECT_GE(touch.time - std::get<kwsim::Touch>(entries[i - 1]).time, 0.24 / 86400);
            }
        }
    }
}

TEST_F(G2ReaderOnUsbTest, FillSensorStopsOnTheStopFlagAndPumps) {
    // Without end (count 0), and a counted fill stopped early.
    for (const int32_t count : {0, 100}) {
        SCOPED_TRACE(count);
        install({{"serial", 200101}});
        HostCallbacks::onPump = [&] {
            if (reader().entries().size() == 7) state->runtime.requestStop();
        };
        g2FillSensor(*state, count, 1000);
        EXPECT_EQ(reader().entries().size(), 7u);
        EXPECT_GE(HostCallbacks::pumpCalls, 7);
        EXPECT_FALSE(state->runtime.stopRequested()) << "the stop was the fill's, not the next operation's";
    }
}

}  // namespace
}  // namespace zorvik
