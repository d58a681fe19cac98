/*
 * Tests KwcDriver, a simulated driver that gives one session at a time on one port and reaches a
 * probe bus through touch, search and ROM calls. The handle from startSession goes into every
 * call, and once the session has ended that handle gets a negative return from each of them.
 * Returns are 1 for success, 0 for a refusal or an empty answer, and negative for bad handles or
 * arguments. The search gives the adapter's own ROM first, then the probe's chips in ROM search
 * order, then an end, and keeps its position in a byte buffer the caller owns. Each call spends
 * kCallMicros besides any bus time, and setFaults makes calls fail on demand.
 */
#include "adapters/kwc_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "onewire/chips.h"
#include "onewire/ds1990a.h"
#include "platform/clock.h"

namespace kwsim {
namespace {

class KwcDriverTest : public ::testing::Test {
protected:
    static constexpr int16_t kPort = 1;

    void openSession() {
        // kSerialPortType is the only type accepted; a refused start returns 0.
        session = driver.startSession(kPort, KwcDriver::kSerialPortType);
        ASSERT_GT(session, 0);
    }

    Ds1990a& addToProbe(const Rom& rom) {
        // The vector owns the chips for the fixture's lifetime, and unique_ptr keeps each at a
        // fixed address as the vector grows.
        chips.push_back(std::make_unique<Ds1990a>(rom));
        probe.attach(*chips.back());
        return *chips.back();
    }

    // The current device's ROM from the driver's words.
    Rom current() {
        int16_t words[8] = {};
        // Returns 1 while a device is current and writes its eight ROM bytes in wire order, one
        // byte per int16 word.
        EXPECT_EQ(driver.rom(session, state, words), 1);
        Rom rom{};
        for (size_t i = 0; i < rom.size(); ++i) {
            EXPECT_EQ(words[i] & 0xFF00, 0) << "one byte per word";
            rom[i] = static_cast<uint8_t>(words[i]);
        }
        return rom;
    }

    // What next() finds until it reports the end.
    std::vector<Rom> walkToTheEnd() {
        std::vector<Rom> found;
        while (driver.next(session, state) == 1 && found.size() < 20) found.push_back(current());
        return found;
    }

    zorvik::VirtualClock clock;
    SimTime time{clock};
    Bus probe{time};
    const Rom adapterRom = romFor(0x01, 0xC0FFEE);
    KwcDriver driver{time, kPort, adapterRom, probe};
    std::vector<std::unique_ptr<Ds1990a>> chips;
    // Sized to the driver's search-state size; smaller buffers are refused.
    std::vector<uint8_t> state = std::vector<uint8_t>(zorvik::kOneWireSearchStateSize);
    int32_t session = 0;
};

TEST_F(KwcDriverTest, SessionStartsOnlyOnItsPortWithTypeOneAndOneAtATime) {
    // Port 2 and type 2 are both refused with 0.
    EXPECT_EQ(driver.startSession(2, 1), 0);
    EXPECT_EQ(driver.startSession(kPort, 2), 0);
    const int32_t first = driver.startSession(kPort, 1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(driver.startSession(kPort, 1), 0) << "one session at a time";
    EXPECT_EQ(driver.setup(first), 1);

    // An unknown handle is negative, the live one returns 1, and ending it a second time is
    // negative.
    EXPECT_LT(driver.endSession(first + 1), 0);
    EXPECT_EQ(driver.endSession(first), 1);
    EXPECT_LT(driver.endSession(first), 0);

    const int32_t second = driver.startSession(kPort, 1);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    // The old handle is dead for every call.
    int16_t words[8] = {};
    EXPECT_LT(driver.setup(first), 0);
    EXPECT_LT(driver.touchReset(first), 0);
    EXPECT_LT(driver.touchByte(first, 0xFF), 0);
    EXPECT_LT(driver.programPulse(first), 0);
    EXPECT_LT(driver.first(first, state), 0);
    EXPECT_LT(driver.next(first, state), 0);
    EXPECT_LT(driver.rom(first, state, words), 0);
}

TEST_F(KwcDriverTest, SearchMeetsTheAdapterChipFirstThenWalksTheProbeInRomSearchOrderAndStartsOver) {
    // Attached out of order; the search takes the 0 branch first, bit 0 of
    // the family code first, so two 0C chips part at serial bit 0.
    const Rom ds1977 = romFor(0x37, 0x1234);
    const Rom ds1996b = romFor(0x0C, 0x01);
    const Rom ds1990 = romFor(0x01, 0x1234);
    const Rom ds1996a = romFor(0x0C, 0x02);
    const Rom ds1982 = romFor(0x09, 0x1234);
    const Rom ds1995 = romFor(0x0A, 0x1234);
    for (const Rom& rom : {ds1977, ds1996b, ds1990, ds1996a, ds1982, ds1995}) addToProbe(rom);
    openSession();

    ASSERT_EQ(driver.first(session, state), 1);
    EXPECT_EQ(current(), adapterRom);
    // Bit 0 of the family code puts 0Ch and 0Ah before 01h, 09h and 37h. Bit 1 puts 0Ch before
    // 0Ah, and 37h after 01h and 09h. Bit 3 puts 01h before 09h. The two 0Ch chips part at serial
    // bit 0, serial 2 first.
    const std::vector<Rom> expected = {ds1996a, ds1996b, ds1995, ds1990, ds1982, ds1977};
    EXPECT_EQ(walkToTheEnd(), expected);

    // The end: nothing is current, and the following call starts over.
    int16_t words[8] = {};
    // After the end nothing is current, so rom returns 0.
    EXPECT_EQ(driver.rom(session, state, words), 0);
    ASSERT_EQ(driver.next(session, state), 1);
    EXPECT_EQ(current(), adapterRom);
    ASSERT_EQ(driver.next(session, state), 1);
    EXPECT_EQ(current(), ds1996a);

    // first() starts over from anywhere.
    ASSERT_EQ(driver.first(session, state), 1);
    EXPECT_EQ(current(), adapterRom);
}

TEST_F(KwcDriverTest, WithAnEmptyProbeTheSearchAlternatesBetweenTheAdapterChipAndTheEnd) {
    openSession();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(driver.next(session, state), 1) << round;
        EXPECT_EQ(current(), adapterRom);
        EXPECT_EQ(driver.next(session, state), 0) << round;
    }
}

TEST_F(KwcDriverTest, SearchStateLivesInTheCallersBuffer) {
    const Rom chipA = romFor(0x0C, 0x02);
    const Rom chipB = romFor(0x0C, 0x01);
    addToProbe(chipA);
    addToProbe(chipB);
    openSession();
    ASSERT_EQ(driver.first(session, state), 1);
    ASSERT_EQ(driver.next(session, state), 1);
    // A copy of the buffer taken while chipA is current.
    const std::vector<uint8_t> atChipA = state;

    ASSERT_EQ(driver.next(session, state), 1);
    EXPECT_EQ(current(), chipB);
    // Handing the earlier buffer back resumes from there.
    state = atChipA;
    EXPECT_EQ(current(), chipA);
    ASSERT_EQ(driver.next(session, state), 1);
    EXPECT_EQ(current(), chipB);

    // A buffer the driver never wrote starts the search over; one too small
    // for the state is refused.
    std::fill(state.begin(), state.end(), 0xA5);
    ASSERT_EQ(driver.next(session, state), 1);
    EXPECT_EQ(current(), adapterRom);
    std::vector<uint8_t> tiny(4);
    EXPECT_LT(driver.next(session, tiny), 0);
    EXPECT_LT(driver.first(session, tiny), 0);
}

TEST_F(KwcDriverTest, RomGivesTheWireOrderBytesOnlyWhenAsked) {
    openSession();
    int16_t words[8] = {};
    EXPECT_EQ(driver.rom(session, state, words), 0) << "before any search";
    ASSERT_EQ(driver.first(session, state), 1);
    words[0] = 0x01;
    // With a nonzero first word rom returns 0, and the current ROM stays as it was.
    EXPECT_EQ(driver.rom(session, state, words), 0) << "writing a ROM is not offered";
    EXPECT_EQ(current(), adapterRom);
}

TEST_F(KwcDriverTest, TouchCallsReachTheProbe) {
    const Rom rom = romFor(0x01, 0xABCDEF);
    Ds1990a& chip = addToProbe(rom);
    openSession();

    EXPECT_EQ(driver.setup(session), 1);
    ASSERT_EQ(driver.touchReset(session), 1);
    EXPECT_EQ(driver.touchByte(session, 0x33), 0x33);  // Read ROM
    // Each FFh sent reads back one ROM byte, family code first.
    for (uint8_t expected : rom) EXPECT_EQ(driver.touchByte(session, 0xFF), expected);
    // Only values 0 to 255 are bytes; anything outside is refused with a negative return.
    EXPECT_LT(driver.touchByte(session, 0x100), 0);
    EXPECT_LT(driver.touchByte(session, -1), 0);

    probe.events().clear();
    EXPECT_EQ(driver.programPulse(session), 1);
    ASSERT_EQ(probe.events().size(), 1u);
    EXPECT_EQ(probe.events()[0].kind, BusEvent::Kind::ProgramPulse);

    probe.detach(chip);
    // With the chip gone the reset reports no presence with 0.
    EXPECT_EQ(driver.touchReset(session), 0);
}

TEST_F(KwcDriverTest, FaultsOnDemand) {
    addToProbe(romFor(0x01, 0xABCDEF));
    openSession();

    KwcFaults faults;
    // at 2 and period 3 make calls 2, 5 and 8 fail.
    faults.touchByteFails = {.at = 2, .period = 3};
    driver.setFaults(faults);
    std::vector<bool> failed;
    for (int call = 1; call <= 8; ++call) failed.push_back(driver.touchByte(session, 0xFF) < 0);
    EXPECT_EQ(failed, (std::vector<bool>{false, true, false, false, true, false, false, true}));

    faults = {};
    // These faults refuse with 0, not with the negative return of a bad handle.
    faults.noPresence = faults.refuseProgramPulse = faults.refuseSetup = true;
    driver.setFaults(faults);
    probe.events().clear();
    EXPECT_EQ(driver.touchReset(session), 0);
    EXPECT_EQ(driver.programPulse(session), 0);
    EXPECT_EQ(driver.setup(session), 0);
    ASSERT_EQ(probe.events().size(), 1u) << "the reset still happens; the pulse does not";
    EXPECT_EQ(probe.events()[0].kind, BusEvent::Kind::Reset);
}

TEST_F(KwcDriverTest, EveryCallCostsTheDriverOverheadBesidesTheBusTime) {
    addToProbe(romFor(0x01, 0xABCDEF));
    openSession();
    const uint64_t before = time.elapsedMicros();
    driver.setup(session);
    // setup costs only the call overhead; touchReset adds kResetMicros of bus time.
    EXPECT_EQ(time.elapsedMicros() - before, KwcDriver::kCallMicros);
    driver.touchReset(session);
    EXPECT_EQ(time.elapsedMicros() - before, 2 * KwcDriver::kCallMicros + Bus::kResetMicros);
}

}  // namespace
}  // namespace kwsim
