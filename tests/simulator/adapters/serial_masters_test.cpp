// The two serial 1-Wire masters at the far end of a simulated serial port,
// byte by byte as a host meets them: the DS2480B's calibration, modes and
// answers, and the passive line's echoes, which are the bus itself.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "adapters/ds2480b.h"
#include "adapters/passive_line.h"
#include "adapters/serial_master_port.h"
#include "onewire/chips.h"
#include "onewire/ds1990a.h"
#include "platform/clock.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Read ROM (0x33) as eight slot bytes of a passive master: 0xFF writes a 1,
// 0x00 a 0, least significant bit first.
const Bytes kReadRomSlots{0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
const Bytes kReadSlots(8, 0xFF);

enum class Kind { Ds2480b, Ds2480bWith12V, Passive };

// A simulated port with one master behind it, its bus holding a DS1990A
// (family 0x01) unless taken away.
class SerialMasterRig {
public:
    explicit SerialMasterRig(Kind kind, bool device = true)
        : master_(make(kind, bus)), port(time, *master_, SerialMasterPortConfig{"COM1", false}) {
        if (device) bus.attach(chip);
        EXPECT_TRUE(port.open("COM1"));
    }

    void baud(uint32_t rate) { ASSERT_TRUE(port.setSettings({rate, 8, 0, 0})); }

    // Writes the bytes, then gives the line 20 ms and takes what came back.
    Bytes exchange(const Bytes& bytes) {
        uint32_t written = 0;
        EXPECT_TRUE(port.write(bytes.data(), static_cast<uint32_t>(bytes.size()), written));
        EXPECT_EQ(written, bytes.size());
        clock.advance(20);
        Bytes back(64);
        uint32_t got = 0;
        EXPECT_TRUE(port.read(back.data(), static_cast<uint32_t>(back.size()), got));
        back.resize(got);
        return back;
    }

    // A break, then the DS2480B's timing byte at 9600 baud.
    void calibrate() {
        baud(9600);
        ASSERT_TRUE(port.setBreak(true));
        clock.advance(2);
        ASSERT_TRUE(port.setBreak(false));
        clock.advance(2);
        ASSERT_TRUE(port.purge(true, true));
        EXPECT_EQ(exchange({0xC1}), Bytes{}) << "the timing byte is not answered";
    }

    zorvik::VirtualClock clock;
    SimTime time{clock};
    Bus bus{time};
    Ds1990a chip{romFor(Ds1990a::kFamily, 0x0000C0FFEE01)};

private:
    static std::unique_ptr<SerialMaster> make(Kind kind, Bus& bus) {
        if (kind == Kind::Passive) return std::make_unique<PassiveLine>(bus);
        return std::make_unique<Ds2480b>(bus, Ds2480bConfig{kind == Kind::Ds2480bWith12V});
    }

    std::unique_ptr<SerialMaster> master_;

public:
    SerialMasterPort port;
};

TEST(PassiveLineTest, EchoesAreWhatTheLineCarried) {
    struct Case {
        const char* what;
        uint32_t baud;
        bool device;
        Bytes written;
        Bytes echoed;
    };
    const Case cases[] = {
        {"reset answered by presence", 9600, true, {0xF0}, {0xE0}},
        {"reset nobody answers", 9600, false, {0xF0}, {0xF0}},
        {"a DS2480B reset command holds a reset", 9600, true, {0xC1}, {0x81}},
        {"a DS2480B configuration read is two write-0 slots", 9600, true, {0x0F}, {0x0F}},
        {"0xF0 at the slot rate is a write-0 slot, no reset", 115200, true, {0xF0}, {0xF0}},
        {"slots with nothing selected read 1s", 115200, true, {0xFF, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SerialMasterRig rig(Kind::Passive, c.device);
        rig.baud(c.baud);
        EXPECT_EQ(rig.exchange(c.written), c.echoed);
    }
}

TEST(PassiveLineTest, ReadSlotsEchoTheBitsADeviceSends) {
    SerialMasterRig rig(Kind::Passive);
    rig.baud(9600);
    ASSERT_EQ(rig.exchange({0xF0}), Bytes{0xE0});
    rig.baud(115200);
    EXPECT_EQ(rig.exchange(kReadRomSlots), kReadRomSlots) << "the master's own slots";
    // Family code 0x01, least significant bit first: a 1, then seven 0s held
    // low by the device.
    const Bytes family{0xFF, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    EXPECT_EQ(rig.exchange(kReadSlots), family);
    const uint64_t before = rig.time.elapsedMicros();
    rig.exchange(kReadSlots);
    EXPECT_EQ(rig.time.elapsedMicros() - before, 8 * SimTime::uartByteMicros(115200) + 2 * SerialMasterPort::kCallMicros)
        << "a slot takes its byte's frame, the bus inside it";
}

TEST(PassiveLineTest, BreakResetsTheBusAndReadsAsZero) {
    SerialMasterRig rig(Kind::Passive);
    rig.baud(115200);
    ASSERT_TRUE(rig.port.setBreak(true));
    ASSERT_TRUE(rig.port.setBreak(false));
    rig.clock.advance(5);
    Bytes back(4);
    uint32_t got = 0;
    ASSERT_TRUE(rig.port.read(back.data(), 4, got));
    EXPECT_EQ(Bytes(back.begin(), back.begin() + got), Bytes{0x00});
    ASSERT_FALSE(rig.bus.events().empty());
    EXPECT_EQ(rig.bus.events().back().kind, BusEvent::Kind::Reset);
}

TEST(Ds2480bTest, TakesNothingBeforeItsTimingByteAndNothingAtAnotherRate) {
    SerialMasterRig rig(Kind::Ds2480b);
    rig.baud(9600);
    EXPECT_EQ(rig.exchange({0x0F}), Bytes{}) << "not calibrated: the first byte must be a reset command";
    rig.calibrate();
    rig.baud(115200);
    EXPECT_EQ(rig.exchange({0x0F, 0xC1}), Bytes{}) << "bytes at 115 200 baud are not understood";
    rig.baud(9600);
    EXPECT_EQ(rig.exchange({0x0F}), Bytes{0x00}) << "line rate: 9600 baud";
    EXPECT_TRUE(rig.bus.events().empty()) << "nothing reached the bus";
}

TEST(Ds2480bTest, ResetAnswersPresenceAndTheProgrammingSupply) {
    struct Case {
        Kind kind;
        bool device;
        uint8_t answer;
    };
    for (const Case& c : {Case{Kind::Ds2480b, true, 0xCD}, Case{Kind::Ds2480bWith12V, true, 0xED},
                          Case{Kind::Ds2480b, false, 0xCF}, Case{Kind::Ds2480bWith12V, false, 0xEF}}) {
        SerialMasterRig rig(c.kind, c.device);
        rig.calibrate();
        EXPECT_EQ(rig.exchange({0xC1}), Bytes{c.answer});
    }
}

TEST(Ds2480bTest, CommandsConfigurationAndDataMode) {
    SerialMasterRig rig(Kind::Ds2480b);
    rig.calibrate();
    // Configuration: write the slew rate (parameter 1, value 3), read it back.
    EXPECT_EQ(rig.exchange({0x17, 0x03}), (Bytes{0x16, 0x06}));
    // Single bits: write a 1 and read, write a 0.
    EXPECT_EQ(rig.exchange({0x91, 0x81}), (Bytes{0x93, 0x80}));
    // Reset, data mode, Read ROM and the family code; the ROM's bytes come
    // back as the line carried them.
    EXPECT_EQ(rig.exchange({0xC1, 0xE1, 0x33, 0xFF}), (Bytes{0xCD, 0x33, 0x01}));
    EXPECT_TRUE(rig.port.isOpen());
    // 0xE3 twice is one data byte; 0xE3 and a command leave data mode.
    EXPECT_EQ(rig.exchange({0xE3, 0xE3}), Bytes{static_cast<uint8_t>(0xE3 & rig.chip.rom()[1])});
    EXPECT_EQ(rig.exchange({0xE3, 0xC1}), Bytes{0xCD});
    EXPECT_EQ(rig.exchange({0x0F}), Bytes{0x00}) << "command mode again";
}

TEST(Ds2480bTest, SearchAcceleratorTakesThePathAtConflictsAndFlagsThem) {
    SerialMasterRig rig(Kind::Ds2480b);
    Ds1990a other{romFor(Ds1990a::kFamily, 0x0000C0FFEE03)};  // differs from the rig's chip at bit 9
    rig.bus.attach(other);
    rig.calibrate();
    const Rom& low = rig.chip.rom();  // bit 9 is 0
    ASSERT_EQ(low[1] & 0x02, 0);
    ASSERT_EQ(other.rom()[1] & 0x02, 0x02);
    for (const bool takeOne : {false, true}) {
        SCOPED_TRACE(takeOne);
        Bytes pass{0xC1, 0xE1, 0xF0, 0xE3, 0xB1, 0xE1};
        Bytes path(16, 0x00);
        if (takeOne) path[2] = 0x08;  // r9: byte 2, bit 3 (ROM bit 9 is the second of its four)
        pass.insert(pass.end(), path.begin(), path.end());
        pass.insert(pass.end(), {0xE3, 0xA1});
        const Bytes answer = rig.exchange(pass);
        ASSERT_EQ(answer.size(), 18u);
        EXPECT_EQ(answer[0], 0xCD);
        EXPECT_EQ(answer[1], 0xF0);
        const Rom& expected = takeOne ? other.rom() : low;
        for (int bit = 0; bit < 64; ++bit) {
            const uint8_t taken = (answer[2 + bit / 4] >> (2 * (bit % 4) + 1)) & 1;
            const uint8_t flagged = (answer[2 + bit / 4] >> (2 * (bit % 4))) & 1;
            EXPECT_EQ(taken, (expected[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1) << "bit " << bit;
            EXPECT_EQ(flagged, bit == 9 ? 1 : 0) << "bit " << bit;
        }
    }
}

TEST(Ds2480bTest, ProgrammingPulseReachesTheBusOnlyWithTheSupply) {
    for (const Kind kind : {Kind::Ds2480b, Kind::Ds2480bWith12V}) {
        SerialMasterRig rig(kind);
        rig.calibrate();
        EXPECT_EQ(rig.exchange({0xFD}), Bytes{0xFC});
        size_t pulses = 0;
        for (const BusEvent& e : rig.bus.events()) pulses += e.kind == BusEvent::Kind::ProgramPulse ? 1 : 0;
        EXPECT_EQ(pulses, kind == Kind::Ds2480bWith12V ? 1u : 0u);
    }
}

TEST(SerialMasterPortTest, OpensByItsNameOrDevicePathAndCanBeSilent) {
    zorvik::VirtualClock clock;
    SimTime time{clock};
    Bus bus{time};
    PassiveLine line{bus};
    for (const char* name : {"COM1", "com1", "/dev/ttyS0"}) {
        SerialMasterPort port(time, line, {"COM1", false});
        EXPECT_TRUE(port.open(name)) << name;
        EXPECT_FALSE(port.open(name)) << "already open";
    }
    SerialMasterPort other(time, line, {"/dev/ttyUSB0", false});
    EXPECT_FALSE(other.open("COM1"));
    EXPECT_TRUE(other.open("/dev/ttyUSB0"));

    SerialMasterPort silent(time, line, {"COM1", true});
    ASSERT_TRUE(silent.open("COM1"));
    ASSERT_TRUE(silent.setSettings({9600, 8, 0, 0}));
    const uint8_t reset = 0xF0;
    uint32_t written = 0;
    ASSERT_TRUE(silent.write(&reset, 1, written));
    clock.advance(50);
    zorvik::SerialStatus status;
    ASSERT_TRUE(silent.clearError(status));
    EXPECT_EQ(status.inQueue, 0u);
    EXPECT_TRUE(bus.events().empty());
}

}  // namespace
}  // namespace kwsim
