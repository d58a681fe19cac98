/*
 * Checks the fault rules that FirmwareConfig carries into AdapterFirmware. Each FaultRule picks
 * frames by number, by command byte or by a limit on how often it strikes, and it then reshapes,
 * refuses or replaces what the firmware returns for them. Each case builds a fresh firmware, so
 * frame numbers count from 0, and sends the identity frame several times in a row. The frame log
 * is compared with what was returned, which shows that faulted answers are logged as they were
 * sent. The seed and the garbage source fix the random parts, so runs repeat exactly.
 */
#include "adapters/fault_plan.h"

#include <gtest/gtest.h>

#include <bit>

#include "adapters/command_language.h"
#include "onewire/ds1990a.h"
#include "simulator/adapters/adapter_test_support.h"

namespace kwsim {
namespace {

using testing::Bytes;

class AdapterFaultTest : public ::testing::Test {
protected:
    static FirmwareConfig config(std::vector<FaultRule> faults, uint32_t seed = 1) {
        FirmwareConfig config;
        config.identity = {0x11, 0x22, 0x33, 0x44};
        config.faults = std::move(faults);
        config.faultSeed = seed;
        return config;
    }
    // Every frame used here gets an answer, though it may have zero bytes; value() throws
    // std::bad_optional_access for a frame with no answer.
    static Bytes ask(AdapterFirmware& firmware, const Bytes& frame) { return firmware.take(frame).value().bytes; }

    testing::Rig rig;
};

TEST_F(AdapterFaultTest, RulesShapeTheAnswersTheyMatch) {
    const Bytes identity{0x00, 0x11, 0x22, 0x33, 0x44};
    struct Case {
        const char* name;
        FaultRule rule;
        std::vector<Bytes> answers;  // to three identity frames in a row
    };
    // Frames count from 0, so atFrame(1) is the second frame. striking(n) limits a rule to n hits,
    // with 0 meaning no limit. A status rule replaces the status and zeroes the bytes after it. A
    // WrongSum rule never strikes on single identity frames.
    const Case cases[] = {
        {"flip bit 9 of frame 1", FaultRule::of(FaultKind::FlipBit, 9).atFrame(1),  // byte 1, bit 1
         {identity, {0x00, 0x13, 0x22, 0x33, 0x44}, identity}},
        {"drop 2 bytes, twice", FaultRule::of(FaultKind::DropBytes, 2).onCommand(0xF0).striking(2),
         {{0x00, 0x11, 0x22}, {0x00, 0x11, 0x22}, identity}},
        {"drop everything, every time", FaultRule::of(FaultKind::DropBytes, 99).striking(0),
         {{}, {}, {}}},
        {"refuse frame 2", FaultRule::of(FaultKind::Status, 0x07).atFrame(2),
         {identity, identity, {0x07, 0x00, 0x00, 0x00, 0x00}}},
        {"another command's rule", FaultRule::of(FaultKind::FlipBit).onCommand(0xFF).striking(0), {identity, identity, identity}},
        {"pair faults wait for a pair", FaultRule::of(FaultKind::WrongSum, 1).striking(0), {identity, identity, identity}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterFirmware firmware(rig.time, rig.bus, config({c.rule}));
        // Three identity frames per case, each compared in order with the case's expected answer.
        for (const Bytes& expected : c.answers) EXPECT_EQ(ask(firmware, {0x01, 0xF0}), expected);
        EXPECT_EQ(firmware.frameLog().responses(), c.answers);  // logged as sent
    }
}

TEST_F(AdapterFaultTest, RefusedFrameIsNotCarriedOut) {
    // This rule has neither atFrame nor striking, and the test shows it strikes once and then lets
    // the same frame through.
    AdapterFirmware firmware(rig.time, rig.bus, config({FaultRule::of(FaultKind::Status, 0x04).onCommand(0x60)}));
    // Status 04h replaces the answer and the write is not carried out, so EEPROM byte 10h stays at
    // the erased FFh.
    EXPECT_EQ(ask(firmware, {0x03, 0x60, 0x10, 0xAB}), Bytes{0x04});
    EXPECT_EQ(firmware.eeprom()[0x10], 0xFF);
    EXPECT_EQ(firmware.faults().rules()[0].struck, 1u);
    EXPECT_EQ(ask(firmware, {0x03, 0x60, 0x10, 0xAB}), Bytes{0x00});
    EXPECT_EQ(firmware.eeprom()[0x10], 0xAB);
}

TEST_F(AdapterFaultTest, RandomFlipIsOneBitAndTheSameForTheSameSeed) {
    const Bytes clean{0x00, 0x11, 0x22, 0x33, 0x44};
    // drawn() picks the flipped bit afresh for each answer, from a generator seeded by faultSeed.
    const FaultRule rule = FaultRule::of(FaultKind::FlipBit).drawn().striking(0);
    // Two firmwares with seed 42 must flip the same bit in each of eight answers.
    AdapterFirmware first(rig.time, rig.bus, config({rule}, 42));
    AdapterFirmware second(rig.time, rig.bus, config({rule}, 42));
    bool moved = false;
    Bytes previous;
    for (int i = 0; i < 8; ++i) {
        const Bytes answer = ask(first, {0x01, 0xF0});
        EXPECT_EQ(ask(second, {0x01, 0xF0}), answer);
        int flipped = 0;
        // Counts the differing bits across all five bytes; exactly one may differ from the clean
        // answer.
        for (size_t b = 0; b < clean.size(); ++b) flipped += std::popcount(static_cast<unsigned>(answer[b] ^ clean[b]));
        EXPECT_EQ(flipped, 1);
        // Records whether any answer differs from the one before it.
        moved = moved || (i > 0 && answer != previous);
        previous = answer;
    }
    EXPECT_TRUE(moved);  // drawn afresh for each answer
}

// The garbage source's first byte chooses (modulo 3) replaced, cut short or
// flooded; the bytes after it fill the answer.
TEST_F(AdapterFaultTest, GarbageTakesItsShapeAndBytesFromTheSource) {
    const Bytes identity{0x00, 0x11, 0x22, 0x33, 0x44};
    struct Case {
        const char* name;
        Bytes source;
        Bytes answer;
    };
    // 03h mod 3 = 0 replaces the five bytes with the next five. 04h and 01h mod 3 = 1 cut the
    // answer, to two bytes after 07h and to none after 05h. 05h mod 3 = 2 floods, and after 02h
    // three bytes are added.
    const Case cases[] = {
        {"replaced", {0x03, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}},
        {"cut to two bytes", {0x04, 0x07}, {0x00, 0x11}},
        {"cut to nothing", {0x01, 0x05}, {}},
        {"flooded with three more", {0x05, 0x02, 0xEE, 0xEF, 0xF0}, {0x00, 0x11, 0x22, 0x33, 0x44, 0xEE, 0xEF, 0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterFirmware firmware(rig.time, rig.bus, config({FaultRule::of(FaultKind::Garbage).atFrame(1)}));
        size_t next = 0;
        // at() throws past the end of the source, so a firmware taking more bytes than the case
        // supplies fails the test.
        firmware.faults().setGarbageSource([&] { return c.source.at(next++); });
        EXPECT_EQ(ask(firmware, {0x01, 0xF0}), identity);
        EXPECT_EQ(ask(firmware, {0x01, 0xF0}), c.answer);
        EXPECT_EQ(next, c.source.size()) << "every byte of the source taken, no more";
        EXPECT_EQ(ask(firmware, {0x01, 0xF0}), identity);
    }
}

TEST_F(AdapterFaultTest, ChipLeavesTheBusBeforeTheGivenFrame) {
    Ds1990a kept(0x01), taken(0x02);
    rig.bus.attach(kept);
    rig.bus.attach(taken);
    // The first rule removes only the chip with taken's ROM before frame 1; the second names no
    // chip and removes all that remain before frame 2.
    AdapterFirmware firmware(rig.time, rig.bus,
                             config({FaultRule::of(FaultKind::RemoveChip).atFrame(1).ofChip(taken.rom()),
                                     FaultRule::of(FaultKind::RemoveChip).atFrame(2)}));
    EXPECT_EQ(ask(firmware, {0x01, 0x80}), Bytes{0x00});
    EXPECT_TRUE(rig.bus.attached(taken));
    // The second reset is still answered with presence, now by kept alone.
    EXPECT_EQ(ask(firmware, {0x01, 0x80}), Bytes{0x00});
    EXPECT_FALSE(rig.bus.attached(taken));
    EXPECT_TRUE(rig.bus.attached(kept));
    EXPECT_EQ(ask(firmware, {0x01, 0x80}), Bytes{kAdapterNoPresence});
    EXPECT_TRUE(rig.bus.devices().empty());
}

}  // namespace
}  // namespace kwsim
