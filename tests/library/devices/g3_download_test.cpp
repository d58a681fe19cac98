// A G3 reader found by a touch, downloaded and finished on the simulated
// USB adapter: what the touch learns, the event memory in the download
// buffer and the event table, the reader kept or emptied, the settings
// written by the setup read back from the reader's memory.
#include "devices/g3_download.h"

#include <gtest/gtest.h>

#include <array>

#include "chips/chip_operations.h"
#include "devices/g3_setup.h"
#include "library/devices/g3_installation.h"

namespace zorvik {
namespace {

using test::G3Bytes;
using test::hex;
using test::G3Installation;
using test::HostCallbacks;

// The default number of touches generated into the reader's event memory.
constexpr uint32_t kTouches = 150;

// The simulated reader's JSON: its clock reads 08:00, which the touch test expects as 46368 + 8 /
// 24 days, and its event memory holds `touches` generated touches from seed 3.
nlohmann::json reader(uint32_t touches = kTouches) {
    return {{"firmware", 2}, {"clock", "2026-12-12T08:00:00"}, {"serial", 4711}, {"events", {{"touches", touches}, {"seed", 3}}}};
}

class G3DownloadTest : public ::testing::Test {
protected:
    // Every test starts with an open rig and a touch done, so rig.state->chip already holds the
    // status block; failures here are recorded, but the test body still runs.
    explicit G3DownloadTest(nlohmann::json r = reader()) : rig(std::move(r)) {
        EXPECT_EQ(rig.open(), ZV_OK);
        EXPECT_EQ(chipTouch(*rig.state), ZV_OK);
    }
    G3Bytes downloaded() const {
        // Only the first downloadedBytes of the buffer count; anything past them is left from
        // earlier use.
        return G3Bytes(rig.state->downloadData, rig.state->downloadData + rig.state->downloadedBytes);
    }
    // The reader's bank 0 cut to length, to compare with downloaded().
    G3Bytes bank0(size_t length) { return G3Bytes(rig.reader().bank(0).begin(), rig.reader().bank(0).begin() + length); }

    G3Installation rig;
};

TEST_F(G3DownloadTest, TouchReadsTheStatusBlock) {
    const rChip& chip = rig.state->chip;
    const uint32_t used = rig.reader().usedBytes();
    EXPECT_EQ(chip.Sensor, 1);
    EXPECT_EQ(chip.Purpose, 10);
    EXPECT_EQ(chip.SensorInfo.Hardware, 3);
    EXPECT_EQ(chip.SensorInfo.Firmware, 2);
    EXPECT_EQ(chip.SensorInfo.Serial, 4711);
    // A 65536-byte memory, so the fill percentage is the used bytes over 65536.
    EXPECT_EQ(chip.MaxSize, 65536);
    EXPECT_EQ(chip.ActualSize, static_cast<int32_t>(used));
    EXPECT_DOUBLE_EQ(chip.Percentage, used / 65536.0);
    // The tolerance is 5 / 86400 days, i.e. five seconds around the reader's clock.
    EXPECT_NEAR(chip.DateTime, 46368.0 + 8 / 24.0, 5 / 86400.0);
}

TEST_F(G3DownloadTest, CollectThenKeepOrDelete) {
    for (const bool deleteData : {false, true}) {
        SCOPED_TRACE(deleteData ? "deleted" : "kept");
        // A fresh installation for each pass, because the deleting pass empties the reader.
        G3Installation installation(reader());
        ASSERT_EQ(installation.open(), ZV_OK);
        ASSERT_EQ(chipTouch(*installation.state), ZV_OK);
        const uint32_t used = installation.reader().usedBytes();
        // beyond starts true so that the test can see g3Collect clear it.
        bool beyond = true;
        std::array<uint8_t, kG3SettingsSize> settings{};
        std::span<uint8_t, kG3SettingsSize> settingsSpan(settings);
        const size_t mark = installation.mark();
        // The settings span asks g3Collect to copy the reader's settings memory as well.
        ASSERT_EQ(g3Collect(*installation.state, beyond, &settingsSpan), ZV_OK);
        EXPECT_FALSE(beyond);
        ASSERT_EQ(installation.state->downloadedBytes, static_cast<int32_t>(used));
        EXPECT_EQ(G3Bytes(installation.state->downloadData, installation.state->downloadData + used),
                  G3Bytes(installation.reader().bank(0).begin(), installation.reader().bank(0).begin() + used));
        // The download event and the reader's header, then its touches.
        const rNUVData& events = installation.state->events;
        // With 150 touches that is 152 events.
        EXPECT_EQ(events.Count, static_cast<int32_t>(2 + kTouches));
        EXPECT_EQ(events.Event[0].EventType, 2);
        EXPECT_EQ(events.Event[1].EventType, 1);
        EXPECT_EQ(events.Event[1].NUV_ID, static_cast<int32_t>(installation.state->chip.SensorInfo.Serial));
        EXPECT_EQ(events.Event[1].DateTime, installation.state->chip.DateTime) << "the clock read at the touch";
        EXPECT_EQ(events.Event[2].EventType, 0);
        EXPECT_EQ(events.Event[events.Count - 1].NUV_ID, events.Event[1].NUV_ID) << "every event names its reader";
        EXPECT_EQ(G3Bytes(settings.begin(), settings.end()),
                  G3Bytes(installation.reader().settings().begin(), installation.reader().settings().end()));
        // One stream request for the pages of the used bytes.
        const auto frames = installation.framesSince(mark);
        // Pages of 64 bytes, rounded up; for example, 150 used bytes would give (150 + 63) / 64 =
        // 3 pages.
        const uint8_t pages = static_cast<uint8_t>((used + 63) / 64);
        // Exactly one stream request, at address 0, for that page count.
        EXPECT_EQ(std::count(frames.begin(), frames.end(), G3Bytes{0x04, 0x31, 0x00, 0x00, pages}), 1);
        EXPECT_EQ(installation.reader().deletions(), 0u);

        ASSERT_EQ(g3Finish(*installation.state, deleteData), ZV_OK);
        EXPECT_EQ(installation.reader().sessionsClosed(), 1u);
        // The used bytes drop to zero only when deleteData is set; the session is closed in both
        // passes.
        EXPECT_EQ(installation.reader().usedBytes(), deleteData ? 0u : used);
    }
}

// The demonstration reader downloads into its 360 touches after the download
// event and its header, each with a valid date before the reader's clock.
TEST(G3DemoReader, DownloadsIntoItsTouches) {
    // The reader taken from the built-in "demo-g3" scenario, under usbAdapter.
    G3Installation installation(nlohmann::json::parse(*kwsim::Simulator::builtin("demo-g3"))["usbAdapter"]["reader"]);
    ASSERT_EQ(installation.open(), ZV_OK);
    ASSERT_EQ(chipTouch(*installation.state), ZV_OK);
    bool beyond = true;
    ASSERT_EQ(g3Collect(*installation.state, beyond, nullptr), ZV_OK);
    const rNUVData& events = installation.state->events;
    ASSERT_EQ(events.Count, 2 + 360);
    for (int32_t i = 2; i < events.Count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events.Event[i].EventType, 0);
        // Each touch must be dated before the clock read at the touch, and later than the touch
        // before it.
        EXPECT_LT(events.Event[i].DateTime, installation.state->chip.DateTime);
        if (i > 2) {
            EXPECT_GT(events.Event[i].DateTime, events.Event[i - 1].DateTime);
        }
    }
}

// The reader neither deletes nor echoes right: the count it then shows
// confirms the failure.
TEST_F(G3DownloadTest, FailedDeleteSkipsTheClose) {
    // Two faults on reader command 0x40: a wrong echo, and a write that never lands, so the
    // reader's count still shows data.
    rig.firmware().faults().add(kwsim::FaultRule::of(kwsim::FaultKind::WrongEcho, 1).onReaderCommand(0x40).striking(0));
    rig.firmware().faults().add(kwsim::FaultRule::of(kwsim::FaultKind::LostWrite).onReaderCommand(0x40).striking(0));
    // The echo error is returned and logged under the delete, and no session is closed.
    EXPECT_EQ(g3Finish(*rig.state, true), ZV_STATUS_G3_ECHO);
    EXPECT_TRUE(rig.logged(ZV_STATUS_G3_ECHO, "KWU.G3_DeleteAllData"));
    EXPECT_EQ(rig.reader().sessionsClosed(), 0u);
}

class G3LongRoundTest : public G3DownloadTest {
protected:
    // 4000 touches, enough to need more than 256 pages.
    static constexpr uint32_t kLongRound = 4000;
    G3LongRoundTest() : G3DownloadTest(reader(kLongRound)) {}
};

// More than 256 pages: a request at 0 for 256 pages, one at 4000h for the rest.
TEST_F(G3LongRoundTest, RequestsFollowThePlan) {
    const uint32_t used = rig.reader().usedBytes();
    const uint32_t pages = (used + 63) / 64;
    // Between 257 and 511 pages, so exactly two stream requests are expected.
    ASSERT_GT(pages, 256u);
    ASSERT_LT(pages, 512u);
    bool beyond = true;
    const size_t mark = rig.mark();
    ASSERT_EQ(g3Collect(*rig.state, beyond, nullptr), ZV_OK);
    std::vector<G3Bytes> streams;
    for (const G3Bytes& frame : rig.framesSince(mark)) {
        if (frame[1] == 0x31) streams.push_back(frame);
    }
    // The first request's count byte 0x00 stands for 256 pages; those cover 256 * 64 = 0x4000
    // bytes, so the second request starts at high byte 0x40 and asks for the rest.
    EXPECT_EQ(streams, (std::vector<G3Bytes>{{0x04, 0x31, 0x00, 0x00, 0x00},
                                             {0x04, 0x31, 0x40, 0x00, static_cast<uint8_t>(pages - 256)}}));
    EXPECT_EQ(downloaded(), bank0(used));
    EXPECT_EQ(rig.state->events.Count, static_cast<int32_t>(2 + kLongRound));
    EXPECT_FALSE(HostCallbacks::progress.empty());
    // Progress is reported to the host, and the last report is 100.
    EXPECT_DOUBLE_EQ(HostCallbacks::progress.back(), 100.0);
}

TEST_F(G3LongRoundTest, StopKeepsAndDecodesWhatArrivedAndGives255) {
    const uint32_t used = rig.reader().usedBytes();
    ASSERT_GT(used, 0x4000u);
    // The host stops the download while the stream runs, some pages in.
    HostCallbacks::pumpCalls = 0;
    // After 100 pump calls, each further pump asks the runtime to stop, so the stop lands in the
    // middle of the stream.
    HostCallbacks::onPump = [&] {
        if (HostCallbacks::pumpCalls > 100) rig.state->runtime.requestStop();
    };
    bool beyond = false;
    EXPECT_EQ(g3Collect(*rig.state, beyond, nullptr), ZV_STATUS_STOPPED);
    EXPECT_TRUE(rig.logged(ZV_STATUS_STOPPED, "KWU.G3_ReadEEPROM"));
    const int32_t kept = rig.state->downloadedBytes;
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<int32_t>(used));
    // The bytes kept are a true prefix of bank 0, and the events already decoded from them stay in
    // the table.
    EXPECT_EQ(downloaded(), bank0(static_cast<size_t>(kept)));
    EXPECT_GT(rig.state->events.Count, 2);
    EXPECT_LT(rig.state->events.Count, static_cast<int32_t>(2 + kLongRound));
    EXPECT_EQ(rig.reader().deletions(), 0u);
}

class G3EmptyReaderTest : public G3DownloadTest {
protected:
    // A reader given only a firmware, so there is nothing to download.
    G3EmptyReaderTest() : G3DownloadTest({{"firmware", 2}}) {}
};

TEST_F(G3EmptyReaderTest, EmptyReaderGives225) {
    bool beyond = true;
    // A stale count of 17 must be reset to 0, not handed back with the error.
    rig.state->events.Count = 17;  // an earlier download's events
    EXPECT_EQ(g3Collect(*rig.state, beyond, nullptr), ZV_STATUS_NOTHING_TO_DOWNLOAD);
    EXPECT_EQ(rig.state->events.Count, 0) << "no events of another download are handed back";
    EXPECT_TRUE(rig.logged(ZV_STATUS_NOTHING_TO_DOWNLOAD, "KWU.G3_GetEventCount"));
    EXPECT_FALSE(beyond);
    EXPECT_EQ(rig.reader().deletions(), 0u);
}

// 70 000 bytes: the count reaches into bank 1, which the buffer cannot hold.
class G3BeyondBufferTest : public G3DownloadTest {
protected:
    // 70'000 bytes of pattern i * 31 + (i >> 9), cut to a byte, so that neighbouring bytes and
    // pages differ.
    static G3Bytes memory() {
        G3Bytes bytes(70'000);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
        return bytes;
    }
    G3BeyondBufferTest() : G3DownloadTest({{"firmware", 1}, {"eventMemory", hex(memory())}}) {}
};

TEST_F(G3BeyondBufferTest, CountInBank1CollectsBankZeroWhole) {
    bool beyond = false;
    const size_t mark = rig.mark();
    EXPECT_EQ(g3Collect(*rig.state, beyond, nullptr), ZV_OK);
    EXPECT_TRUE(beyond);
    // Only bank 0's 65536 bytes fit, and they are all collected even though the count runs
    // further.
    EXPECT_EQ(rig.state->downloadedBytes, 65536);
    EXPECT_EQ(downloaded(), bank0(65536));
    // Four requests with count byte 0, 256 pages each, at 0x0000, 0x4000, 0x8000 and 0xC000: 4 *
    // 16384 = 65536 bytes.
    for (const uint8_t high : {0x00, 0x40, 0x80, 0xC0}) {
        const auto frames = rig.framesSince(mark);
        EXPECT_EQ(std::count(frames.begin(), frames.end(), G3Bytes{0x04, 0x31, high, 0x00, 0x00}), 1) << int{high};
    }
    // Firmware 1 records no format 07: the download and the header only.
    EXPECT_EQ(rig.state->events.Count, 2);
    EXPECT_EQ(rig.reader().deletions(), 0u);
}

TEST_F(G3DownloadTest, SetupWritesTheSettingsMemory) {
    std::string description = "Gate house, north side";
    // The description is padded with spaces to 32 characters, and the password has 8.
    description.resize(32, ' ');
    G3FixedSetup setup;
    setup.serial = 12345678;
    setup.description = description;
    setup.password = "secret12";
    setup.maxAddress = 0x020000;
    setup.maxCapacity = 0x1F40;
    setup.quorvan = 0x123456;
    setup.eeprom1024 = true;
    setup.lowTemperatureStop = 0xF6;
    setup.highTemperatureStop = 0x3C;
    setup.maxAntiVandal = 0x0102;
    setup.antiVandal = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(g3SetupFixed(*rig.state, setup), ZV_OK);
    const auto& m = rig.reader().settings();
    const auto at = [&](size_t from, size_t n) { return G3Bytes(m.begin() + from, m.begin() + from + n); };
    EXPECT_EQ(at(0x00, 8), G3Bytes(setup.password.begin(), setup.password.end()));
    // The serial 12345678 is written twice: first as BCD digits, 12 34 56 78, then as binary
    // 0xBC614E, low byte first.
    EXPECT_EQ(at(0x08, 8), (G3Bytes{0x12, 0x34, 0x56, 0x78, 0x4E, 0x61, 0xBC, 0x00}));
    EXPECT_EQ(at(0x10, 32), G3Bytes(description.begin(), description.end()));
    // maxAddress 0x020000 appears as its top two bytes, 02 00; maxCapacity 0x1F40 follows high
    // byte first.
    EXPECT_EQ(at(0x30, 8), (G3Bytes{0x02, 0x00, 0x1F, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(at(0x38, 8), (G3Bytes{0, 0, 0, 0, 0, 0, 0xF6, 0x3C}));
    EXPECT_EQ(at(0x5C, 4), (G3Bytes{8, 0, 0, 0}));
    // This block holds maxAntiVandal 0x0102 high byte first at 0x62, quorvan 0x123456 at 0x68, and
    // the EEPROM1024 flag at 0x65.
    EXPECT_EQ(at(0x60, 12), (G3Bytes{0, 0, 0x01, 0x02, 0, 1, 0xE0, 0, 0x12, 0x34, 0x56, 0x01}));

    // Counters dirty again; the reset keeps EEPROM1024 as the touch read it.
    for (size_t i = 0x35; i < 0x3E; ++i) rig.reader().settings()[i] = 0x77;
    // The byte at 0x66 is spoiled so that the reset is seen to rewrite the block at 0x64 from the
    // state, not keep whatever the memory held.
    rig.reader().settings()[0x66] = 0x12;
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
    ASSERT_EQ(rig.state->chip.SensorInfo.EEPROM1024, 1);
    ASSERT_EQ(g3SetupResetCounters(*rig.state), ZV_OK);
    // The nine counter bytes from 0x35 are zeroed.
    EXPECT_EQ(at(0x35, 9), G3Bytes(9, 0));
    EXPECT_EQ(at(0x64, 4), (G3Bytes{0, 1, 0xE0, 0}));
    EXPECT_EQ(at(0x40, 4), (G3Bytes{1, 0, 0, 0}));  // settings kept, counters cleared

    // Short texts are refused before anything is written.
    setup.password = "short";
    const size_t mark = rig.mark();
    // The five-character password is refused with no frame sent, so nothing in the reader was
    // half-written.
    EXPECT_EQ(g3SetupFixed(*rig.state, setup), ZV_STATUS_PRECONDITION);
    EXPECT_TRUE(rig.framesSince(mark).empty());
}

// The counters' reset writes back EEPROM1024 as the setup just left it, not
// as the touch before the setup read it.
TEST_F(G3DownloadTest, ResetCountersAfterTheSetupKeepsItsMemorySize) {
    // The touch read EEPROM1024 as 0; the setup then writes 1, and the reset must keep the 1, so
    // the setup has to update the state the reset reads from.
    ASSERT_EQ(rig.state->chip.SensorInfo.EEPROM1024, 0);
    const std::string description(32, ' ');
    G3FixedSetup setup;
    setup.serial = 4711;
    setup.description = description;
    setup.password = "secret12";
    setup.maxAddress = 0x020000;
    setup.eeprom1024 = true;
    ASSERT_EQ(g3SetupFixed(*rig.state, setup), ZV_OK);
    ASSERT_EQ(rig.reader().settings()[0x65], 1);
    ASSERT_EQ(g3SetupResetCounters(*rig.state), ZV_OK);
    EXPECT_EQ(rig.reader().settings()[0x65], 1);
}

// A good touch logs nothing: the reader handshake tried on the way and the
// status probes are no failures.
TEST_F(G3DownloadTest, GoodTouchLeavesTheLogEmpty) {
    rig.state->runtime.log().clear();
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
    // After the log is cleared, a good touch leaves the full log as an empty string.
    EXPECT_EQ(rig.state->runtime.log().full(), "");
}

TEST_F(G3DownloadTest, SingleSettingsAreReadBackByTheNextTouch) {
    ASSERT_EQ(g3SetupDataFormatTime(*rig.state, true), ZV_OK);
    EXPECT_EQ(rig.reader().settings()[0x6D], 1);
    ASSERT_EQ(g3SetupDataFormatId(*rig.state, {true, false, false, false, false, true, false, true}), ZV_OK);
    // The first flag becomes bit 7, so flags 0, 5 and 7 give 0x80 + 0x04 + 0x01 = 0x85.
    EXPECT_EQ(rig.reader().settings()[0x6E], 0x85);
    ASSERT_EQ(g3SetupDataChip(*rig.state, true), ZV_OK);
    EXPECT_EQ(rig.reader().settings()[0x6F], 0x1F);
    ASSERT_EQ(g3SetupLowCapacityWarning(*rig.state, 0x01E000, 0x0203), ZV_OK);
    ASSERT_EQ(g3SetupLock(*rig.state, 9), ZV_OK);
    ASSERT_EQ(g3SetupSoundVolume(*rig.state, 3), ZV_OK);
    ASSERT_EQ(g3SetupKeypadDigits(*rig.state, 4), ZV_OK);
    ASSERT_EQ(g3SetupTemperatureWarning(*rig.state, 0xFB, 0x32), ZV_OK);
    // A second touch re-reads the settings memory, so every value below comes from the reader and
    // not from what was sent.
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
    const rSensor& s = rig.state->chip.SensorInfo;
    EXPECT_EQ(s.Seconds, 1);
    EXPECT_EQ(s.UseBitsID, 0x85);
    EXPECT_EQ(s.DataChip, 1);
    EXPECT_EQ(s.LowCapacityAddress, 0x01E000u);
    EXPECT_EQ(s.LowCapacityCount, 0x0203);
    EXPECT_EQ(s.Lock, 9);
    EXPECT_EQ(s.Volume, 3);
    EXPECT_EQ(s.KeypadDigits, 4);
    EXPECT_EQ(s.LowTemperatureWarning, 0xFB);
    EXPECT_EQ(s.HighTemperatureWarning, 0x32);
}

TEST_F(G3DownloadTest, TimeChipPurposeSetsTheReadersClock) {
    // Purpose 3 makes chipCreate set the reader's clock from DateTime.
    rig.state->chip.Purpose = 3;
    rig.state->chip.DateTime = 46380.75;  // 2026-12-24 18:00
    ASSERT_EQ(chipCreate(*rig.state), ZV_OK);
    // 2026-12-24 is a Thursday, so the weekday register is 4 with Sunday as 0; the hour shows as
    // BCD 0x18.
    EXPECT_EQ(rig.reader().clockRegisters(), (std::array<uint8_t, 7>{0x00, 0x00, 0x18, 0x24, 0x04, 0x12, 0x26}));
    EXPECT_EQ(rig.reader().sessionsClosed(), 1u);
}

}  // namespace
}  // namespace zorvik
