/*
 * Tests KwaAdapter, a simulated serial port that accepts only its configured name, wraps an
 * AdapterFirmware and carries its frames over a timed line. The host side opens the port, sets
 * line settings and modem lines, then writes request bytes and reads replies. The firmware answers
 * only when RTS and DTR both power it, its boot time has passed and the settings are 57 600 baud
 * 8N1. Each port call spends KwaAdapter::kCallMicros of simulated time and each byte takes kByte
 * to cross the line. The tests therefore move the shared clock by hand and read queue counts to
 * see when each reply byte lands.
 */
#include "adapters/kwa_adapter.h"

#include <gtest/gtest.h>

#include "onewire/nvram_chip.h"
#include "simulator/adapters/adapter_test_support.h"

namespace kwsim {
namespace {

using testing::Bytes;
using testing::concat;
using zorvik::ModemLine;
using zorvik::SerialLineSettings;

// Ten bits per byte (start, eight data, stop) at 57 600 baud take 173.6 µs, rounded up to 174.
constexpr uint64_t kByte = 174;  // one byte at 57 600 baud, in µs
const Bytes kIdentityFrame{0x01, 0xF0};
const Bytes kIdentityAnswer{0x00, 0xA1, 0xB2, 0xC3, 0xD4};

class KwaAdapterTest : public ::testing::Test {
protected:
    // The faults go into the wrapped firmware's configuration; portName is the only name open
    // accepts.
    static KwaConfig config(std::vector<FaultRule> faults = {}) {
        KwaConfig config;
        config.portName = "COM3";
        config.firmware.identity = {0xA1, 0xB2, 0xC3, 0xD4};
        config.firmware.faults = std::move(faults);
        return config;
    }

    void openAt(const SerialLineSettings& settings) {
        ASSERT_TRUE(port.open("COM3"));
        ASSERT_TRUE(port.setSettings(settings));
    }
    void line(ModemLine which) { ASSERT_TRUE(port.setModemLine(which)); }
    // Power needs both lines; RTS alone leaves the adapter off.
    void powerOn() {
        line(ModemLine::SetRts);
        line(ModemLine::SetDtr);
    }
    // Open at the adapter's setting, powered and booted.
    void bringUp() {
        openAt({57600, 8, 0, 0});
        powerOn();
        // Waits out the boot, since frames that arrive while it runs are lost.
        rig.clock.sleep(100);
    }
    void send(const Bytes& bytes) {
        uint32_t written = 0;
        ASSERT_TRUE(port.write(bytes.data(), static_cast<uint32_t>(bytes.size()), written));
        ASSERT_EQ(written, bytes.size());
    }
    uint32_t inQueue() {
        zorvik::SerialStatus status;
        // clearError fills status.inQueue with the number of bytes that have arrived and are
        // waiting to be read.
        EXPECT_TRUE(port.clearError(status));
        return status.inQueue;
    }
    Bytes readArrived() {
        // 128 bytes is more than any reply here; read returns only what has arrived, which may be
        // fewer.
        Bytes out(128);
        uint32_t got = 0;
        EXPECT_TRUE(port.read(out.data(), static_cast<uint32_t>(out.size()), got));
        out.resize(got);
        return out;
    }
    // The host lets time pass, then takes what has arrived.
    Bytes answerAfter(uint32_t ms) {
        rig.clock.sleep(ms);
        return readArrived();
    }
    uint32_t modem() {
        // Starts at FFFFh so that a call which never wrote the lines cannot pass as zero.
        uint32_t lines = 0xFFFF;
        EXPECT_TRUE(port.modemStatus(lines));
        return lines;
    }

    testing::Rig rig;
    KwaAdapter port{rig.time, rig.bus, config()};
};

TEST_F(KwaAdapterTest, OpensOnlyItsOwnPortAndOnlyOnce) {
    SerialLineSettings settings;
    EXPECT_FALSE(port.getSettings(settings));
    EXPECT_FALSE(port.open("COM1"));
    EXPECT_FALSE(port.open("/dev/ttyS2"));
    EXPECT_TRUE(port.open("COM3"));
    EXPECT_TRUE(port.isOpen());
    // A second open of the port that is already open fails.
    EXPECT_FALSE(port.open("COM3"));
    EXPECT_TRUE(port.setSettings({57600, 8, 0, 0}));
    EXPECT_TRUE(port.getSettings(settings));
    EXPECT_EQ(settings.baud, 57600u);
    EXPECT_TRUE(port.close());
    EXPECT_FALSE(port.close());
    zorvik::SerialStatus status;
    EXPECT_FALSE(port.clearError(status));
}

TEST_F(KwaAdapterTest, AnswersOnlyOncePoweredByBothLinesAndBooted) {
    openAt({57600, 8, 0, 0});
    send(kIdentityFrame);
    EXPECT_EQ(answerAfter(10), Bytes{});

    line(ModemLine::SetRts);
    EXPECT_FALSE(port.powered());
    line(ModemLine::SetDtr);
    EXPECT_TRUE(port.powered());
    send(kIdentityFrame);  // still booting: lost
    EXPECT_EQ(answerAfter(98), Bytes{});

    // 98 ms plus 2 ms completes the boot, so the next frame is answered.
    rig.clock.sleep(2);
    send(kIdentityFrame);
    EXPECT_EQ(answerAfter(10), kIdentityAnswer);
}

TEST_F(KwaAdapterTest, UnderstandsOnly57600Baud8N1) {
    // Each setting differs from 57600/8/0/0 in one field.
    const SerialLineSettings wrong[] = {{9600, 8, 0, 0}, {57600, 7, 0, 0}, {57600, 8, 2, 0}, {57600, 8, 0, 2}};
    for (const SerialLineSettings& settings : wrong) {
        SCOPED_TRACE(settings.baud);
        openAt(settings);
        powerOn();
        rig.clock.sleep(100);
        send(kIdentityFrame);
        EXPECT_EQ(answerAfter(50), Bytes{});
        ASSERT_TRUE(port.close());
    }
    // None of these frames reached the firmware: with the wrong settings the bytes are lost before
    // framing.
    EXPECT_TRUE(port.firmware().frameLog().entries().empty());
}

TEST_F(KwaAdapterTest, AnswerBytesArriveOneByteTimeApartAfterTheRequest) {
    bringUp();
    const uint64_t start = rig.time.elapsedMicros();
    send(kIdentityFrame);
    // The write costs kCallMicros and returns only after both request bytes have crossed the line,
    // 2·174 µs.
    EXPECT_EQ(rig.time.elapsedMicros() - start, KwaAdapter::kCallMicros + 2 * kByte);

    // Each port call costs kCallMicros before it looks at the queue.
    rig.time.spendMicros(2 * kByte - KwaAdapter::kCallMicros);
    EXPECT_EQ(readArrived(), (Bytes{0x00, 0xA1}));  // only what has arrived
    // With clearError's kCallMicros, this lands 1 µs before five byte times: four bytes have
    // arrived, two have been read and two wait. The next call's kCallMicros brings in the fifth.
    rig.time.spendMicros(3 * kByte - 1 - KwaAdapter::kCallMicros);
    EXPECT_EQ(inQueue(), 2u);  // one µs before the last byte is in
    EXPECT_EQ(inQueue(), 3u);
    EXPECT_EQ(readArrived(), (Bytes{0xB2, 0xC3, 0xD4}));
}

TEST_F(KwaAdapterTest, ModemStatusFollowsPowerAndProgramMode) {
    openAt({57600, 8, 0, 0});
    EXPECT_EQ(modem(), 0u);
    powerOn();
    EXPECT_EQ(modem(), zorvik::kModemDsr | zorvik::kModemCts);
    line(ModemLine::ClearRts);  // the running firmware needs both lines
    EXPECT_EQ(modem(), 0u);

    powerOn();
    rig.clock.sleep(100);
    // Command FAh starts the boot loader and is answered with status 0.
    send({0x01, 0xFA});
    EXPECT_EQ(answerAfter(5), Bytes{0x00});
    line(ModemLine::ClearRts);  // the boot loader keeps running on DTR
    EXPECT_EQ(modem(), zorvik::kModemDsr);
    // A code frame ends with a CRC8 over its bytes; the boot loader accepts it and stores a
    // program word.
    Bytes code{0x01, 0x0F, 0x70, 0x3D, 0x43, 0xED, 0xF0};
    code.push_back(testing::referenceCrc8(code));
    send(code);
    EXPECT_EQ(answerAfter(5), Bytes{0x00});
    EXPECT_EQ(port.firmware().programWords().count(0x07F0), 1u);

    // Dropping DTR powers the adapter down and ends program mode, so after the reboot bytes are
    // read as command frames again.
    line(ModemLine::ClearDtr);
    EXPECT_EQ(modem(), 0u);
    powerOn();
    rig.clock.sleep(100);
    send({0x01, 0xFF});  // a command again, not the start of a code frame
    EXPECT_EQ(answerAfter(5), (Bytes{0x00, 0x01}));
}

TEST_F(KwaAdapterTest, ByteAfterTheCountedFrameIsAnEmptyFrame) {
    NvramChip chip(NvramChip::kDs1996, 0x42);
    rig.bus.attach(chip);
    bringUp();
    send({0x01, 0x80});
    EXPECT_EQ(answerAfter(5), Bytes{0x00});
    // A read-scratchpad touch with one zero byte after the counted frame.
    const Bytes touch = concat({{0x26, 0x83, 0xCC, 0xAA}, Bytes(35, 0xFF), {0x00}});
    send(touch);
    // The status plus the 37 bus bytes; the count-zero frame adds nothing to the reply.
    EXPECT_EQ(answerAfter(20).size(), 38u);
    send(kIdentityFrame);
    EXPECT_EQ(answerAfter(5), kIdentityAnswer);
    const auto requests = port.firmware().frameLog().requests();
    // Reset, touch, the empty frame and identity.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1], Bytes(touch.begin(), touch.end() - 1));
    EXPECT_EQ(requests[2], Bytes{0x00});
}

TEST_F(KwaAdapterTest, LateAndShortAnswers) {
    struct Case {
        const char* name;
        FaultRule rule;
        // Each pair gives the total sleep since the write and the number of reply bytes waiting by
        // then.
        std::vector<std::pair<uint32_t, uint32_t>> queueAfterMs;  // cumulative sleep, bytes waiting
    };
    const Case cases[] = {
        {"late by 50 ms", FaultRule::of(FaultKind::Late, 50), {{50, 0}, {51, 5}}},
        {"two bytes lost", FaultRule::of(FaultKind::DropBytes, 2), {{1, 3}, {1000, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Rig faulty;
        KwaAdapter adapter(faulty.time, faulty.bus, config({c.rule}));
        ASSERT_TRUE(adapter.open("COM3"));
        ASSERT_TRUE(adapter.setSettings({57600, 8, 0, 0}));
        adapter.setModemLine(ModemLine::SetRts);
        adapter.setModemLine(ModemLine::SetDtr);
        faulty.clock.sleep(100);
        uint32_t written = 0;
        adapter.write(kIdentityFrame.data(), 2, written);
        uint32_t slept = 0;
        for (const auto& [ms, waiting] : c.queueAfterMs) {
            faulty.clock.sleep(ms - slept);
            slept = ms;
            zorvik::SerialStatus status;
            adapter.clearError(status);
            EXPECT_EQ(status.inQueue, waiting) << "after " << ms << " ms";
        }
    }
}

TEST_F(KwaAdapterTest, PurgeDropsArrivedBytesAndPowerLossThoseOnTheWire) {
    bringUp();
    send(kIdentityFrame);
    rig.time.spendMicros(2 * kByte);
    // Purge discards only bytes that have arrived (00h and A1h); the three still on the line
    // arrive afterwards.
    ASSERT_TRUE(port.purge(true, true));
    EXPECT_EQ(answerAfter(5), (Bytes{0xB2, 0xC3, 0xD4}));  // the rest was still on its way

    send(kIdentityFrame);
    rig.time.spendMicros(2 * kByte);
    // Power loss discards the bytes still on the line, while the two that had arrived stay
    // readable.
    line(ModemLine::ClearDtr);
    EXPECT_EQ(answerAfter(5), (Bytes{0x00, 0xA1}));
}

}  // namespace
}  // namespace kwsim
