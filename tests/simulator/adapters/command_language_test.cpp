/*
 * Drives AdapterFirmware, the simulated adapter's command interpreter, by handing it whole request
 * frames and comparing the reply bytes. Each frame starts with a count of the bytes after it, then
 * a command byte and its arguments. A reply starts with a status byte, followed by a number of
 * bytes that depends on the command. The tests share one Rig, whose clock and bus the firmware is
 * built on, and attach chip models to that bus so that touch, write and page commands reach them.
 * The ZRB tests build a second firmware over the same rig with two configured units, and check
 * that connect, order and end frames change only the connected unit.
 */
#include "adapters/command_language.h"

#include <gtest/gtest.h>

#include <optional>

#include "simulator/adapters/adapter_test_support.h"
#include "onewire/ds1977.h"
#include "onewire/nvram_chip.h"

namespace kwsim {
namespace {

using testing::Bytes;
using testing::concat;
using testing::referenceCrc16;

// Fills a buffer with seed, seed+7, seed+14 and so on, wrapping modulo 256, so every byte of a
// page is known and differs from its neighbours; seed 40h gives 40h, 47h, 4Eh.
Bytes pattern(size_t length, uint8_t seed) {
    Bytes out(length);
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(seed + 7 * i);
    return out;
}

class AdapterFirmwareTest : public ::testing::Test {
protected:
    static FirmwareConfig config(bool offersPageCrc = true) {
        FirmwareConfig config;
        config.identity = {0x11, 0x22, 0x33, 0x44};
        config.model = 0x05;
        config.offersPageCrc = offersPageCrc;
        return config;
    }

    // Unwraps the firmware's optional reply into its raw bytes and keeps nullopt for frames the
    // firmware does not answer, such as a count-zero frame.
    std::optional<Bytes> take(AdapterFirmware& target, const Bytes& frame) {
        const auto reply = target.take(frame);
        if (!reply) return std::nullopt;
        return reply->bytes;
    }
    // Turns "no reply" into an empty byte string so tests can compare directly; tests that must
    // tell the two apart call take instead.
    Bytes ask(const Bytes& frame) { return take(firmware, frame).value_or(Bytes{}); }

    testing::Rig rig;
    // Declared after rig, so by member order rig's time and bus already exist when this firmware
    // is constructed.
    AdapterFirmware firmware{rig.time, rig.bus, config()};
    NvramChip ds1996{NvramChip::kDs1996, 0x0000012A4F1ull};
};

TEST_F(AdapterFirmwareTest, TouchFrameReadsADs1996Page) {
    rig.bus.attach(ds1996);
    const Bytes page = pattern(32, 0x40);
    ds1996.load(0xA0, page);  // page 5
    // A reset with a chip on the bus answers the status byte alone, 0 for presence.
    EXPECT_EQ(ask({0x01, 0x80}), Bytes{0x00});
    // Count 25h is 37: the touch command, four bytes driven onto the bus, and 32 FFh bytes that
    // let the chip put page 5 on the line; the reply is the status and the 36 bus bytes as read
    // back.
    const Bytes frame = concat({{0x25, 0x83, 0xCC, 0xF0, 0xA0, 0x00}, Bytes(32, 0xFF)});
    EXPECT_EQ(ask(frame), concat({{0x00, 0xCC, 0xF0, 0xA0, 0x00}, page}));
}

TEST_F(AdapterFirmwareTest, WriteFrameThenTouchFrameReadsTheScratchpadBack) {
    rig.bus.attach(ds1996);
    ask({0x01, 0x80});
    // Count 7 is the write command and six bus bytes; a write answers with the status alone, not
    // the bytes read back.
    EXPECT_EQ(ask({0x07, 0x82, 0xCC, 0x0F, 0x26, 0x00, 0x12, 0x34}), Bytes{0x00});
    ask({0x01, 0x80});
    // Two bytes at 0026h end at offset 7: E/S 07h; the scratchpad follows
    // from offset 6 to 1Fh (untouched bytes FFh), then the line idles at FFh.
    const Bytes touched = concat({{0x21, 0x83, 0xCC, 0xAA}, Bytes(30, 0xFF)});
    EXPECT_EQ(ask(touched), concat({{0x00, 0xCC, 0xAA, 0x26, 0x00, 0x07, 0x12, 0x34}, Bytes(25, 0xFF)}));
}

TEST_F(AdapterFirmwareTest, PageWithCrcCarriesAddressDataAndComplementedCrc) {
    rig.bus.attach(ds1996);
    const Bytes page = pattern(32, 0x03);
    ds1996.load(0x1FE0, page);  // the last page
    const uint16_t crc = referenceCrc16(page);
    // The address goes low byte first, E0h 1Fh for 1FE0h; the reply is status, the echoed address,
    // 32 data bytes and the CRC low byte first, 37 bytes in all.
    EXPECT_EQ(ask({0x03, 0xC2, 0xE0, 0x1F}),
              concat({{0x00, 0xE0, 0x1F}, page, {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}}));

    rig.bus.detach(ds1996);
    const Bytes absent = ask({0x03, 0xC2, 0xE0, 0x1F});
    // With no chip the reply keeps its full 37-byte length, and only the status tells that nothing
    // answered.
    ASSERT_EQ(absent.size(), 37u);
    EXPECT_EQ(absent[0], kAdapterNoPresence);

    // Without offersPageCrc the firmware treats C2h as unknown and answers the single FFh it gives
    // any unknown command.
    AdapterFirmware older(rig.time, rig.bus, config(false));
    EXPECT_EQ(take(older, {0x03, 0xC2, 0xE0, 0x1F}), Bytes{0xFF});
}

TEST_F(AdapterFirmwareTest, Ds1977PageIsReadWithThePasswordUnderPullup) {
    const Ds1977::Password readPassword{1, 2, 3, 4, 5, 6, 7, 8};
    Ds1977 ds1977(0x77, readPassword, Ds1977::Password{9, 9, 9, 9, 9, 9, 9, 9});
    rig.bus.attach(ds1977);
    const Bytes page = pattern(64, 0x91);
    ds1977.load(0x00C0, page);  // page 3

    // The chip's CRC of the first page read covers command, address and data.
    const uint16_t crc = referenceCrc16(concat({{0x69, 0xC0, 0x00}, page}));
    // Count 0Bh is 11: the command, address C0h 00h and the eight password bytes.
    const Bytes frame = concat({{0x0B, 0xC4, 0xC0, 0x00}, Bytes(readPassword.begin(), readPassword.end())});
    EXPECT_EQ(ask(frame), concat({{0x00}, page, {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}}));

    // The adapter passes the password on untouched: a wrong one reads FFh.
    EXPECT_EQ(ask(concat({{0x0B, 0xC4, 0xC0, 0x00}, Bytes(8, 0x00)})), concat({{0x00}, Bytes(66, 0xFF)}));
}

TEST_F(AdapterFirmwareTest, ResetAndReadRomReportPresence) {
    EXPECT_EQ(ask({0x01, 0x80}), Bytes{kAdapterNoPresence});
    EXPECT_EQ(ask({0x01, 0xC1}), concat({{kAdapterNoPresence}, Bytes(8, 0x00)}));

    rig.bus.attach(ds1996);
    EXPECT_EQ(ask({0x01, 0x80}), Bytes{0x00});
    const Rom& rom = ds1996.rom();
    EXPECT_EQ(ask({0x01, 0xC1}), concat({{0x00}, Bytes(rom.begin(), rom.end())}));
}

TEST_F(AdapterFirmwareTest, PoweredWriteHoldsThePullupForTheLastByteInMilliseconds) {
    rig.bus.events().clear();
    const uint64_t before = rig.time.elapsedMicros();
    // Count 4: the pull-up command, two bytes to write and a hold of 30 ms after the last one.
    EXPECT_EQ(ask({0x04, 0x86, 0xCC, 0x55, 30}), Bytes{0x00});
    const auto& events = rig.bus.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].written, 0xCC);
    EXPECT_EQ(events[1].written, 0x55);
    EXPECT_EQ(events[2].kind, BusEvent::Kind::StrongPullup);
    EXPECT_EQ(events[2].ms, 30u);
    // Two bytes of eight slots each plus the 30 ms hold gives 2·8·kSlotMicros + 30 000 µs, so the
    // hold time is read in milliseconds.
    EXPECT_EQ(rig.time.elapsedMicros() - before, 2 * 8 * Bus::kSlotMicros + 30'000);
}

TEST_F(AdapterFirmwareTest, EepromKeepsWhatIsWrittenAndStartsErased) {
    // The first, a middle and the last address a single byte can name.
    for (const uint8_t address : {0x00, 0x7F, 0xFF}) {
        SCOPED_TRACE(int{address});
        EXPECT_EQ(ask({0x02, 0x61, address}), (Bytes{0x00, 0xFF}));
        // Stores address XOR 5Ah, which differs for each address (7Fh gives 25h), so a byte
        // written at the wrong address would not match.
        EXPECT_EQ(ask({0x03, 0x60, address, static_cast<uint8_t>(address ^ 0x5A)}), Bytes{0x00});
        EXPECT_EQ(ask({0x02, 0x61, address}), (Bytes{0x00, static_cast<uint8_t>(address ^ 0x5A)}));
    }
    EXPECT_EQ(firmware.eeprom()[0x7F], 0x7F ^ 0x5A);
}

TEST_F(AdapterFirmwareTest, ModelAndIdentityComeFromTheConfiguration) {
    EXPECT_EQ(ask({0x01, 0xFF}), (Bytes{0x00, 0x05}));
    EXPECT_EQ(ask({0x01, 0xF0}), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44}));
}

TEST_F(AdapterFirmwareTest, UnknownAndMalformedFramesAreRefusedAtTheirLength) {
    struct Case {
        Bytes frame;
        Bytes answer;
    };
    // Refusals keep the reply length the command would have had: one byte for reset, two for the
    // EEPROM read, 37 for the page read. Unknown commands, including C3h, get a single FFh instead
    // of the refused status.
    const Case cases[] = {
        {{0x01, 0x42}, {0xFF}},                              // unknown command
        {{0x01, 0xC3}, {0xFF}},                              // the USB adapter's, not this one's
        {{0x02, 0x80, 0x00}, {kAdapterRefused}},             // reset takes nothing
        {{0x01, 0x86}, {kAdapterRefused}},                   // no pull-up time
        {{0x02, 0x60, 0x10}, {kAdapterRefused}},             // EEPROM write without value
        {{0x01, 0x61}, {kAdapterRefused, 0x00}},             // EEPROM read without address
        {{0x02, 0xC2, 0x00}, concat({{kAdapterRefused}, Bytes(36, 0x00)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frame));
        EXPECT_EQ(ask(c.frame), c.answer);
    }
    // The refused EEPROM write at 10h left that byte erased.
    EXPECT_EQ(firmware.eeprom()[0x10], 0xFF);
}

TEST_F(AdapterFirmwareTest, CountZeroFrameGetsNoAnswerButIsLogged) {
    // A count-zero frame gets no reply at all, not even a status byte, yet the log records it.
    EXPECT_EQ(take(firmware, {0x00}), std::nullopt);
    ask({0x01, 0xFF});
    // A response carries the same number as the request it answers.
    const std::vector<LoggedFrame> expected = {
        {LoggedFrame::Kind::Request, 0, {0x00}},
        {LoggedFrame::Kind::Request, 1, {0x01, 0xFF}},
        {LoggedFrame::Kind::Response, 1, {0x00, 0x05}},
    };
    EXPECT_EQ(firmware.frameLog().entries(), expected);
}

class ZrbLinkTest : public AdapterFirmwareTest {
protected:
    static FirmwareConfig withUnits() {
        FirmwareConfig config;
        // A connect names a unit by bytes 3 to 6 of its ID8: 03 04 05 06 for the first unit and A3
        // A4 A5 A6 for the second.
        config.zrbUnits.emplace_back(ZrbUnit::Id8{0x5A, 1, 2, 3, 4, 5, 6, 0x77});
        config.zrbUnits.emplace_back(ZrbUnit::Id8{0x5A, 9, 9, 0xA3, 0xA4, 0xA5, 0xA6, 0x00});
        return config;
    }

    AdapterFirmware zrb{rig.time, rig.bus, withUnits()};
    Bytes send(const Bytes& frame) { return take(zrb, frame).value_or(Bytes{}); }
};

TEST_F(ZrbLinkTest, ConnectedUnitTakesRelayAndClockUntilTheEnd) {
    EXPECT_EQ(send({0x01, 0x00}), Bytes{0x00});
    // Count 6: connect command 03h, 01h and four identity bytes; the reply echoes the 01h and the
    // four bytes, and only the second unit matches.
    EXPECT_EQ(send({0x06, 0x03, 0x01, 0xA3, 0xA4, 0xA5, 0xA6}), (Bytes{0x00, 0x01, 0xA3, 0xA4, 0xA5, 0xA6}));
    ZrbUnit& unit = zrb.zrbUnits()[1];
    EXPECT_TRUE(unit.connected());
    EXPECT_FALSE(zrb.zrbUnits()[0].connected());

    // Order frames use command 02h: 20h sets the relay from the next byte, and C0h sets the clock
    // from the five bytes after it.
    EXPECT_EQ(send({0x03, 0x02, 0x20, 0x01}), Bytes{0x00});
    EXPECT_EQ(send({0x07, 0x02, 0xC0, 0x30, 0x15, 0x08, 0x4C, 0x63}), Bytes{0x00});
    EXPECT_EQ(unit.relay(), 0x01);
    EXPECT_EQ(unit.clock(), (ZrbUnit::ClockBytes{0x30, 0x15, 0x08, 0x4C, 0x63}));

    // Order FFh ends the connection; a later order is refused and the relay keeps its value.
    EXPECT_EQ(send({0x02, 0x02, 0xFF}), Bytes{0x00});
    EXPECT_FALSE(unit.connected());
    EXPECT_EQ(send({0x03, 0x02, 0x20, 0x00}), Bytes{kAdapterRefused});
    EXPECT_EQ(unit.relay(), 0x01);
}

TEST_F(ZrbLinkTest, ConnectNamesBytesThreeToSixAndNothingElse) {
    // Bytes 2..5 of the first unit's ID8 are not what a connect names.
    EXPECT_EQ(send({0x06, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05}), concat({{kAdapterNoPresence}, Bytes(5, 0x00)}));
    EXPECT_EQ(send({0x06, 0x03, 0x01, 0x03, 0x04, 0x05, 0x06}), (Bytes{0x00, 0x01, 0x03, 0x04, 0x05, 0x06}));
    // A connect of five identity bytes (six after the count) is malformed.
    EXPECT_EQ(send({0x07, 0x03, 0x01, 0x03, 0x04, 0x05, 0x06, 0x00}), concat({{kAdapterRefused}, Bytes(5, 0x00)}));
}

TEST_F(ZrbLinkTest, BrokenOrderChangesNothingAndResetDisconnects) {
    send({0x06, 0x03, 0x01, 0x03, 0x04, 0x05, 0x06});
    ZrbUnit& unit = zrb.zrbUnits()[0];
    // The relay order before the broken clock order is not applied either: a frame with any bad
    // order changes nothing.
    EXPECT_EQ(send({0x04, 0x02, 0x20, 0x07, 0xC0}), Bytes{kAdapterRefused});  // clock bytes missing
    EXPECT_EQ(send({0x02, 0x02, 0x21}), Bytes{kAdapterRefused});              // no such order
    EXPECT_EQ(unit.relay(), 0x00);
    EXPECT_EQ(send({0x01, 0x00}), Bytes{0x00});
    EXPECT_FALSE(unit.connected());
}

}  // namespace
}  // namespace kwsim
