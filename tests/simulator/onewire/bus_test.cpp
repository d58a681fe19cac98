#include "onewire/bus.h"

#include <gtest/gtest.h>

#include "simulator/onewire/bus_master.h"
#include "onewire/ds1982.h"
#include "onewire/ds1990a.h"
#include "onewire/nvram_chip.h"

namespace kwsim {
namespace {

using Kind = BusEvent::Kind;

class BusTest : public ::testing::Test {
protected:
    test::VirtualBus wire;
    Bus& bus = wire.bus;
    Ds1990a button{0x0000'1234'5678ull};
};

TEST_F(BusTest, EveryActionCostsItsStandardSpeedTimeOnTheVirtualClock) {
    bus.attach(button);
    bus.reset();
    for (int i = 0; i < 10; ++i) bus.touchByte(0xFF);
    EXPECT_EQ(wire.time.elapsedMicros(), 1000u + 10u * 8u * 70u);
    EXPECT_EQ(wire.clock.elapsedMs(), 6u);  // the 600 µs left over wait for the next call

    bus.programPulse();
    bus.strongPullup(10);
    bus.touchBit(1);
    EXPECT_EQ(wire.time.elapsedMicros(), 6600u + 500u + 10'000u + 70u);
    EXPECT_EQ(wire.clock.elapsedMs(), 17u);
}

TEST_F(BusTest, PresenceOnlyWhileSomethingIsAttached) {
    EXPECT_FALSE(bus.reset());
    bus.attach(button);
    bus.attach(button);  // a second attach changes nothing
    EXPECT_EQ(bus.devices().size(), 1u);
    EXPECT_TRUE(bus.attached(button));
    EXPECT_TRUE(bus.reset());
    bus.detach(button);
    EXPECT_FALSE(bus.attached(button));
    EXPECT_FALSE(bus.reset());
}

TEST_F(BusTest, RecordsResetsBytesPulsesAndPullupsButNotSingleSlots) {
    bus.attach(button);
    bus.reset();
    bus.touchByte(0x33);
    const uint8_t family = bus.readByte();
    bus.touchBit(1);
    bus.programPulse();
    bus.strongPullup(5);
    bus.setRecording(false);
    bus.reset();

    EXPECT_EQ(family, Ds1990a::kFamily);
    const auto& events = bus.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, Kind::Reset);
    EXPECT_EQ(events[0].line, 1);
    EXPECT_EQ(events[1].kind, Kind::Byte);
    EXPECT_EQ(events[1].written, 0x33);
    EXPECT_EQ(events[1].line, 0x33);
    EXPECT_EQ(events[2].kind, Kind::Byte);
    EXPECT_EQ(events[2].written, 0xFF);
    EXPECT_EQ(events[2].line, Ds1990a::kFamily);
    EXPECT_EQ(events[3].kind, Kind::ProgramPulse);
    EXPECT_EQ(events[4].kind, Kind::StrongPullup);
    EXPECT_EQ(events[4].ms, 5u);
}

TEST_F(BusTest, MastersZeroWinsOverASilentDevice) {
    bus.attach(button);
    bus.reset();
    bus.touchByte(0xCC);
    // Selected, the button drives nothing: the line is what the master wrote.
    EXPECT_EQ(bus.touchByte(0x5A), 0x5A);
    EXPECT_EQ(bus.readByte(), 0xFF);
}

// Every device samples the line only after all have driven it: a chip that
// listens hears what another one sends in the same slot.
TEST(BusWiredAnd, ListeningDeviceHearsWhatAnotherDrives) {
    test::VirtualBus wire;
    NvramChip listener{NvramChip::kDs1996, 1};  // attached first, so it comes first in each slot
    Ds1982 speaker{1};
    wire.bus.attach(listener);
    wire.bus.attach(speaker);
    test::skipRom(wire.bus);
    // Write Scratchpad to the DS1996 is Write Memory to the DS1982, which
    // answers the data byte with its CRC while the DS1996 takes it as data.
    test::transfer(wire.bus, {0x0F, 0x00, 0x00, 0x12});
    const uint8_t crc = wire.bus.readByte();
    EXPECT_NE(crc, 0xFF);
    EXPECT_EQ(listener.scratchpad()[1], crc);
}

}  // namespace
}  // namespace kwsim
