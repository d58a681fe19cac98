// A G2 reader on the simulated USB adapter, driven frame by frame through
// the bridge driver as a host would: the adapter's chip emulation, what the
// reader does with each emulated chip, and the blocks of a download.
#include "readers/g2_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/date_time.h"
#include "scenario/info_page.h"
#include "simulator.h"
#include "simulator/adapters/adapter_test_support.h"

namespace kwsim {
namespace {

using nlohmann::json;
using testing::Bytes;
using testing::concat;
using testing::usbExchange;
using testing::usbRead;
using testing::usbSend;
using zorvik::kFtOk;

// Each block is 37 bytes: a leading byte, a little-endian address, the data length minus one, up
// to 32 data bytes, then a 00h byte (1 + 2 + 1 + 32 + 1).
constexpr size_t kBlock = 37;
// The DS1996 identity the library lets the adapter pose as, and a
// checkpoint's DS1990A.
const Bytes kDataChipRom{0x0C, 0xEF, 0xA7, 0x07, 0x00, 0x00, 0x00, 0xEC};
const Bytes kCheckpointRom{0x01, 0x80, 0x3F, 0xD6, 0x02, 0x00, 0x00, 0x7B};

// The result is a day-based double, one second being 1/86400. The optional is dereferenced without
// a check, so only valid dates may be passed.
double at(int year, int month, int day, int hour, int minute, int second) {
    return *zorvik::encodeDateTime(year, month, day, hour, minute, second, 0);
}

// 2014-12-24 08:30:00, a Wednesday: five-byte BCD 00 30 08 A4 72.
const double kChristmasEve = at(2014, 12, 24, 8, 30, 0);

class SimulatedG2ReaderTest : public ::testing::Test {
protected:
    // A reader whose clock shows `clock`, holding `touches`.
    explicit SimulatedG2ReaderTest(json reader = {{"serial", 200101}, {"clock", "2014-12-24T08:30:00"}})
        : simulator({{"usbAdapter", {{"g2Reader", reader}}}}, clock), usb(*simulator.usbAdapter()) {
        // The adapter is opened by its description string and set to the divisor, 8 data bits,
        // RTS, DTR and read/write timeouts. The one-unit sleep on the virtual clock falls between
        // DTR and the timeouts. Each step uses EXPECT rather than ASSERT, so a failing step is
        // reported and the remaining steps still run.
        zorvik::FtHandle h = 0;
        EXPECT_EQ(usb.openEx("VARNO adapter KWD", zorvik::FtOpenBy::Description, h), kFtOk);
        handle = h;
        EXPECT_EQ(usb.setDivisor(handle, KwuAdapter::kDivisor), kFtOk);
        EXPECT_EQ(usb.setDataCharacteristics(handle, 8, 0, 0), kFtOk);
        EXPECT_EQ(usb.setRts(handle), kFtOk);
        EXPECT_EQ(usb.setDtr(handle), kFtOk);
        clock.sleep(1);
        EXPECT_EQ(usb.setTimeouts(handle, 600, 1400), kFtOk);
    }

    G2Reader& reader() { return *simulator.g2Reader(); }
    void send(const Bytes& frame) { usbSend(usb, handle, frame); }
    Bytes read(uint32_t count) { return usbRead(usb, handle, count); }
    Bytes exchange(const Bytes& frame, uint32_t length) { return usbExchange(usb, handle, frame, length); }
    // The first frame byte counts the command plus its payload: 09h is D9h plus the 8-byte ROM,
    // and 21h is DAh plus the 32-byte page. An empty page sends no DAh frame, leaving an
    // identity-only chip such as a checkpoint.
    void load(const Bytes& rom, const Bytes& page) {
        ASSERT_EQ(exchange(concat({{0x09, 0xD9}, rom}), 1), Bytes{0x00});
        if (!page.empty()) {
            ASSERT_EQ(exchange(concat({{0x21, 0xDA}, page}), 1), Bytes{0x00});
        }
    }
    // Every block after D5h until the stream runs dry.
    std::vector<Bytes> download() {
        // Download starts with D5h. Blocks are then read until a read returns nothing.
        EXPECT_EQ(exchange({0x01, 0xD5}, 1), Bytes{0x00});
        std::vector<Bytes> blocks;
        for (Bytes block = read(kBlock); !block.empty(); block = read(kBlock)) blocks.push_back(block);
        return blocks;
    }

    // Members are built in declaration order. The clock must exist before the simulator that takes
    // it, and the adapter reference needs the simulator.
    zorvik::VirtualClock clock;
    Simulator simulator;
    KwuAdapter& usb;
    zorvik::FtHandle handle = 0;
};

TEST_F(SimulatedG2ReaderTest, AdapterReportsAG2AndAcksEmulationFramesOfTheirLength) {
    EXPECT_EQ(exchange({0x01, 0xC0}, 1), Bytes{0x01});
    EXPECT_EQ(exchange({0x01, 0xD0}, 1), Bytes{0x01});
    // D9h needs exactly 8 ROM bytes, DAh exactly 32 page bytes, and D4h no payload. A frame whose
    // length byte matches its bytes but whose payload is the wrong size is refused. The only
    // accepted D4h touches the checkpoint ROM loaded in the first case.
    const struct {
        Bytes frame;
        uint8_t status;
    } cases[] = {
        {concat({{0x09, 0xD9}, kCheckpointRom}), 0x00},
        {concat({{0x21, 0xDA}, Bytes(32, 0x00)}), 0x00},
        {{0x01, 0xD4}, 0x00},
        {{0x08, 0xD9, 1, 2, 3, 4, 5, 6, 7}, kAdapterRefused},
        {concat({{0x20, 0xDA}, Bytes(31, 0x00)}), kAdapterRefused},
        {{0x02, 0xD4, 0x00}, kAdapterRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frame));
        EXPECT_EQ(exchange(c.frame, 1), Bytes{c.status});
    }
    // The refused touch recorded nothing; the one accepted touch did.
    EXPECT_EQ(reader().entries().size(), 1u);
}

TEST_F(SimulatedG2ReaderTest, TouchOfAnIdentityIsRecordedAtTheReadersClock) {
    load(kCheckpointRom, {});
    // The virtual clock counts milliseconds, so 90,000 is 90 s. The touch is stamped 90/86400 days
    // after the reader's set time, within one second. The identifier kept is ROM bytes 1 to 3.
    clock.sleep(90'000);
    ASSERT_EQ(exchange({0x01, 0xD4}, 1), Bytes{0x00});
    ASSERT_EQ(reader().entries().size(), 1u);
    const auto& touch = std::get<Touch>(reader().entries()[0]);
    EXPECT_EQ(touch.id, (Bytes{0x80, 0x3F, 0xD6}));
    EXPECT_NEAR(touch.time, kChristmasEve + 90.0 / 86400, 1.0 / 86400);
}

TEST_F(SimulatedG2ReaderTest, TouchOfATimeChipSetsTheClockAndRecordsNothing) {
    const double newYear = at(2027, 1, 1, 0, 0, 30);
    // A valid time page moves the reader's clock to the page's time and adds no entry.
    load(kDataChipRom, standardInfoPage(32, kPurposeTime, 32, 0x2000, newYear));
    ASSERT_EQ(exchange({0x01, 0xD4}, 1), Bytes{0x00});
    EXPECT_NEAR(reader().clockNow(), newYear, 1.0 / 86400);
    EXPECT_TRUE(reader().entries().empty());

    // A time page with a broken CRC is no time chip: a touch like any other.
    Bytes broken = standardInfoPage(32, kPurposeTime, 32, 0x2000, at(2030, 6, 1, 12, 0, 0));
    // Flipping bit 0 of the page's last byte spoils it. The clock keeps the earlier New Year time
    // and the touch is recorded as an ordinary entry.
    broken[31] ^= 0x01;
    load(kDataChipRom, broken);
    ASSERT_EQ(exchange({0x01, 0xD4}, 1), Bytes{0x00});
    EXPECT_NEAR(reader().clockNow(), newYear, 1.0 / 86400);
    EXPECT_EQ(reader().entries().size(), 1u);
}

// One touch in the full form: one data block, then the header, byte for byte.
class SimulatedG2ReaderOneTouchTest : public SimulatedG2ReaderTest {
protected:
    // The single touch is stamped at the reader's clock time, giving the 00 30 08 A4 72 time bytes
    // seen in the data block.
    SimulatedG2ReaderOneTouchTest()
        : SimulatedG2ReaderTest({{"serial", 200101},
                        {"clock", "2014-12-24T08:30:00"},
                        {"touches", json::array({{{"time", "2014-12-24T08:30:00"}, {"id", "803FD6"}}})}}) {}
};

TEST_F(SimulatedG2ReaderOneTouchTest, DownloadSendsTheDataBlockThenTheHeaderLast) {
    load(kDataChipRom, standardInfoPage(32, kPurposeTransfer, 32, 0x2000, std::nullopt));
    const std::vector<Bytes> blocks = download();
    ASSERT_EQ(blocks.size(), 2u);
    // A5, the five-byte time, serial 200101 = 0x00030DA5 little-endian, the
    // touch (time, identifier), the end mark: 19 bytes at address 32.
    const Bytes data{0xA5, 0x00, 0x30, 0x08, 0xA4, 0x72, 0xA5, 0x0D, 0x03, 0x00,
                     0x00, 0x30, 0x08, 0xA4, 0x72, 0x80, 0x3F, 0xD6, 0xFF};
    // The block holds address 0020h, length byte 18 for 19 data bytes, the data, then zero padding
    // up to 37 bytes.
    EXPECT_EQ(blocks[0], concat({{0x00, 0x20, 0x00, 18}, data, Bytes(kBlock - 4 - data.size(), 0x00)}));

    // The header: the page as loaded, its end address now 32 + 19 = 0x33.
    Bytes header{'K', 'W', 'C', 0x33, 0x00, 0x00, 0x20, 0x00};
    header.resize(32, 0x00);
    for (size_t i = 0; i < 5; ++i) header[14 + i] = static_cast<uint8_t>("VARNO"[i]);
    header[21] = 0x01;
    header[29] = 0x54;
    const uint16_t crc = testing::referenceCrc16(std::span<const uint8_t>(header).first(30));
    header[30] = static_cast<uint8_t>(crc);
    header[31] = static_cast<uint8_t>(crc >> 8);
    EXPECT_EQ(blocks[1], concat({{0x00, 0x00, 0x00, 31}, header, {0x00}}));
}

TEST_F(SimulatedG2ReaderOneTouchTest, TransferChipTakesTheDataAndACopyChipLeavesThem) {
    load(kDataChipRom, standardInfoPage(32, kPurposeCopy, 32, 0x2000, std::nullopt));
    // A copy-purpose chip receives both blocks, but the reader keeps its entry.
    EXPECT_EQ(download().size(), 2u);
    EXPECT_EQ(reader().entries().size(), 1u) << "a copy keeps the data";

    load(kDataChipRom, standardInfoPage(32, kPurposeTransfer, 32, 0x2000, std::nullopt));
    EXPECT_EQ(download().size(), 2u);
    EXPECT_TRUE(reader().entries().empty()) << "handed over";

    // Nothing left: a single untouched block.
    load(kDataChipRom, standardInfoPage(32, kPurposeTransfer, 32, 0x2000, std::nullopt));
    // With the entries handed over, a further download yields one untouched block: 00h followed by
    // 36 FFh.
    EXPECT_EQ(download(), (std::vector<Bytes>{concat({{0x00}, Bytes(kBlock - 1, 0xFF)})}));
}

TEST_F(SimulatedG2ReaderOneTouchTest, ReaderWritesNothingIntoAChipItDoesNotTakeForADataChip) {
    const Bytes untouched = concat({{0x00}, Bytes(kBlock - 1, 0xFF)});
    const struct {
        const char* name;
        Bytes rom;
        Bytes page;
    } cases[] = {
        {"a checkpoint", kCheckpointRom, standardInfoPage(32, kPurposeTransfer, 32, 0x2000, std::nullopt)},
        {"a time chip", kDataChipRom, standardInfoPage(32, kPurposeTime, 32, 0x2000, kChristmasEve)},
        {"no info page", kDataChipRom, Bytes(32, 0x00)},
    };
    // A checkpoint ROM, a time page or a blank page is not taken for a data chip. The reader sends
    // only the untouched block and keeps its one entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.rom, c.page);
        EXPECT_EQ(download(), std::vector<Bytes>{untouched});
        EXPECT_EQ(reader().entries().size(), 1u);
    }
}

// A night of rounds: the blocks put together give the encoder's stream.
TEST(SimulatedG2ReaderNightTest, BlocksCarryTheWholeStreamInOrder) {
    // A seeded compact night gives more than 40 entries. Its blocks are pulled straight from a
    // ChipEmulation rather than through USB frames.
    zorvik::VirtualClock clock(0, at(2026, 12, 13, 7, 30, 0));
    const json night = {{"serial", 100232}, {"form", "compact"}, {"night", {{"seed", 3}}}};
    Simulator simulator({{"usbAdapter", {{"g2Reader", night}}}}, clock);
    G2Reader& reader = *simulator.g2Reader();
    const std::vector<RoundEntry> entries = reader.entries();
    ASSERT_GT(entries.size(), 40u);

    const Bytes page = standardInfoPage(32, kPurposeTransfer, 32, 0x2000, std::nullopt);
    ChipEmulation emulation(simulator.time());
    emulation.chip().setIdentity({0x0C, 0xEF, 0xA7, 0x07, 0x00, 0x00, 0x00, 0xEC});
    emulation.chip().setPage0(std::span<const uint8_t, 32>(page.data(), 32));
    // The reader's clock is taken just before the download. The expected stream is encoded with
    // that time.
    const double dumpedAt = reader.clockNow();
    emulation.download(&reader, 0);

    Bytes data;
    uint16_t expected = 32;
    Bytes header;
    while (emulation.streaming()) {
        uint32_t index = 0;
        const ChipEmulation::Block block = emulation.nextBlock(index);
        // Each block's address and length are checked: length at most 32, a 00h byte after the
        // data, and data blocks at 32, 64, 96 and so on in turn. A block addressed to 0 is the
        // header; streaming must have ended, so it is last.
        const uint16_t address = static_cast<uint16_t>(block[1] | block[2] << 8);
        const size_t n = block[3] + size_t{1};
        ASSERT_LE(n, 32u);
        EXPECT_EQ(block[4 + n], 0x00);
        if (address == 0) {
            EXPECT_FALSE(emulation.streaming()) << "the header comes last";
            header.assign(block.begin() + 4, block.begin() + 36);
            break;
        }
        ASSERT_EQ(address, expected);
        data.insert(data.end(), block.begin() + 4, block.begin() + 4 + static_cast<std::ptrdiff_t>(n));
        expected = static_cast<uint16_t>(expected + 32);
    }
    // The joined data must equal the encoder's stream for this round plus the FFh end mark. The
    // header's end address is 32 plus that length.
    Bytes stream = encodeStream({ReaderRound{100232, dumpedAt, RecordForm::Compact, entries}});
    stream.push_back(0xFF);
    EXPECT_EQ(data, stream);
    ASSERT_EQ(header.size(), 32u);
    EXPECT_EQ(header[3] | header[4] << 8, 32 + static_cast<int>(stream.size()));
}

}  // namespace
}  // namespace kwsim
