// The G3 reader protocol against the simulated reader on virtual time:
// the frames each command sends, the checks of every answer with their
// retries and the reconnect, and the EEPROM stream's recovery.
#include "devices/g3_protocol.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/date_time.h"
#include "foundation/precondition.h"
#include "library/devices/g3_installation.h"

namespace zorvik {
namespace {

using kwsim::FaultKind;
using kwsim::FaultRule;
using test::G3Bytes;
using test::G3Installation;

nlohmann::json readerWithEvents(uint32_t touches) {
    return {{"firmware", 5}, {"clock", "2026-12-12T08:00:00"}, {"events", {{"touches", touches}, {"seed", 9}}}};
}

class G3ProtocolTest : public ::testing::Test {
protected:
    G3ProtocolTest() { EXPECT_EQ(rig.open(), ZV_OK); }

    G3Installation rig{readerWithEvents(200)};
    G3Protocol g3{rig.state->runtime, rig.state->kwu};
};

TEST_F(G3ProtocolTest, EachCommandSendsItsFrame) {
    struct Case {
        const char* name;
        std::function<uint8_t(G3Protocol&)> call;
        G3Bytes frame;
    };
    const double christmas = *encodeDateTime(2026, 12, 24, 8, 30, 15, 0);  // a Thursday
    const Case cases[] = {
        {"firmware version", [](G3Protocol& p) { uint8_t v = 0; return p.firmwareVersion(v); },
         {0x0E, 0x30, 0x01, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xAD}},
        {"close", [](G3Protocol& p) { return p.closeSession(); },
         {0x0E, 0x30, 0x06, 0xC8, 0x43, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xF2}},
        // Count 3: three data bytes, then five bytes 55h.
        {"write internal", [](G3Protocol& p) { return p.writeInternalEeprom(0x20, G3Bytes{0xA1, 0xA2, 0xA3}); },
         {0x0E, 0x30, 0x10, 0x02, 0x00, 0x20, 0xA1, 0xA2, 0xA3, 0x55, 0x55, 0x55, 0x55, 0x55, 0x3F}},
        {"read internal", [](G3Protocol& p) { G3Bytes d(8); return p.readInternalEeprom(0x08, d); },
         {0x0E, 0x30, 0x11, 0x07, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0}},
        {"set clock", [&](G3Protocol& p) { return p.setClock(christmas); },
         {0x0E, 0x30, 0x20, 0x55, 0x55, 0x55, 0x15, 0x30, 0x08, 0x24, 0x04, 0x12, 0x26, 0x55, 0xDF}},
        {"read clock", [](G3Protocol& p) { double t = 0; return p.readClock(t); },
         {0x0E, 0x30, 0x21, 0x00, 0x55, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0xE0}},
        {"event count", [](G3Protocol& p) { uint16_t v = 0; uint8_t b = 0; return p.eventCount(v, b); },
         {0x0E, 0x30, 0x41, 0x55, 0x55, 0x55, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0x17}},
        {"write EEPROM", [](G3Protocol& p) { return p.writeEeprom(0x1240, G3Bytes{0xDE, 0xAD, 0xBE, 0xEF}); },
         {0x0E, 0x30, 0x80, 0x03, 0x12, 0x40, 0xDE, 0xAD, 0xBE, 0xEF, 0x55, 0x55, 0x55, 0x55, 0x9F}},
        {"delete all data", [](G3Protocol& p) { return p.deleteAllData(); },
         {0x0E, 0x30, 0x40, 0x01, 0x55, 0x55, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0x6C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = rig.mark();
        EXPECT_EQ(c.call(g3), ZV_OK);
        EXPECT_EQ(rig.framesSince(mark), std::vector<G3Bytes>{c.frame});
    }
    // What the commands did to the reader.
    EXPECT_EQ(G3Bytes(rig.reader().settings().begin() + 0x20, rig.reader().settings().begin() + 0x23),
              (G3Bytes{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(rig.reader().sessionsClosed(), 1u);
    EXPECT_EQ(rig.reader().usedBytes(), 0u);
}

TEST_F(G3ProtocolTest, AnswersAreTakenFromTheirPlaces) {
    uint8_t version = 0;
    EXPECT_EQ(g3.firmwareVersion(version), ZV_OK);
    EXPECT_EQ(version, 5);
    uint16_t value = 0;
    uint8_t bank = 0;
    EXPECT_EQ(g3.eventCount(value, bank), ZV_OK);
    EXPECT_EQ(value, rig.reader().usedBytes() + 1);
    EXPECT_EQ(bank, 0);
    G3Bytes serial(8);
    EXPECT_EQ(g3.readInternalEeprom(0x08, serial), ZV_OK);
    EXPECT_EQ(serial, G3Bytes(rig.reader().settings().begin() + 8, rig.reader().settings().begin() + 16));
    double clock = 0;
    EXPECT_EQ(g3.readClock(clock), ZV_OK);
    EXPECT_EQ(clock, *encodeDateTime(2026, 12, 12, 8, 0, 0, 0));
}

// A reader whose clock holds 31 February: no date-time, and no failure.
TEST_F(G3ProtocolTest, ClockOfNoValidDateReadsAsZero) {
    const std::array<uint8_t, 7> february{0x00, 0x00, 0x08, 0x31, 0x02, 0x02, 0x26};
    rig.reader().setClockRegisters(february);
    double clock = 1;
    EXPECT_EQ(g3.readClock(clock), ZV_OK);
    EXPECT_EQ(clock, 0.0);
}

TEST_F(G3ProtocolTest, FailedAnswersAreRetriedWithinTheBudget) {
    struct Case {
        const char* name;
        FaultRule fault;
        uint8_t status;
        const char* label;
        size_t g3Frames;  // G3 frames sent, retries included
    };
    const auto onWrite = [](FaultRule rule) { return rule.onReaderCommand(0x10); };
    const Case cases[] = {
        {"echo off once", onWrite(FaultRule::of(FaultKind::WrongEcho, 1)), ZV_OK, nullptr, 2},
        {"sum off once", onWrite(FaultRule::of(FaultKind::FlipBit, 13 * 8)), ZV_OK, nullptr, 2},
        {"reader lost once", onWrite(FaultRule::of(FaultKind::LinkLoss)), ZV_OK, nullptr, 2},
        // The refused write sends nothing; the next one goes out.
        {"write call refused once", onWrite(FaultRule::of(FaultKind::WriteRefused)), ZV_OK, nullptr, 1},
        {"echo always off", onWrite(FaultRule::of(FaultKind::WrongEcho, 1).striking(0)), 186, "KWU.G3_SWR", 0},
        {"sum always off", onWrite(FaultRule::of(FaultKind::FlipBit, 14 * 8).striking(0)), 187, "KWU.G3_SWR", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G3Installation installation(readerWithEvents(10));
        ASSERT_EQ(installation.open(), ZV_OK);
        installation.firmware().faults().add(c.fault);
        G3Protocol protocol(installation.state->runtime, installation.state->kwu);
        const uint64_t start = installation.clock.elapsedMs();
        const size_t mark = installation.mark();
        EXPECT_EQ(protocol.writeInternalEeprom(0x30, G3Bytes{0x42}), c.status);
        size_t sent = 0;
        for (const G3Bytes& frame : installation.framesSince(mark)) sent += frame[1] == 0x30 ? 1 : 0;
        if (c.status == ZV_OK) {
            EXPECT_EQ(sent, c.g3Frames);
            EXPECT_EQ(installation.reader().settings()[0x30], 0x42);
        } else {
            EXPECT_TRUE(installation.logged(c.status, c.label)) << installation.state->runtime.log().full();
            EXPECT_GT(sent, 2u);
            // Retried for the 600 ms budget, and not much longer.
            EXPECT_GE(installation.clock.elapsedMs() - start, kG3BudgetMs);
            EXPECT_LT(installation.clock.elapsedMs() - start, kG3BudgetMs + 100);
        }
    }
}

TEST_F(G3ProtocolTest, LostReaderIsFoundAgainBeforeTheNextAttempt) {
    rig.firmware().faults().add(FaultRule::of(FaultKind::LinkLoss).onReaderCommand(0x01));
    const size_t mark = rig.mark();
    uint8_t version = 0;
    EXPECT_EQ(g3.firmwareVersion(version), ZV_OK);
    EXPECT_EQ(version, 5);
    EXPECT_TRUE(rig.logged(188, "KWU.Read"));
    const auto frames = rig.framesSince(mark);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1], (G3Bytes{0x01, 0xC0}));
    EXPECT_EQ(frames[2], (G3Bytes{0x01, 0xD0}));
    EXPECT_EQ(frames[3], frames[0]);

    // A handshake that the adapter refuses: the reader stays lost.
    rig.firmware().faults().add(FaultRule::of(FaultKind::LinkLoss).onReaderCommand(0x01));
    rig.firmware().faults().add(FaultRule::of(FaultKind::Status, 2).onCommand(0xC0).striking(0));
    EXPECT_EQ(g3.firmwareVersion(version), ZV_STATUS_KWU_HANDSHAKE);
    EXPECT_TRUE(rig.logged(ZV_STATUS_KWU_HANDSHAKE, "KWU.G3_Reconnect"));
    EXPECT_TRUE(rig.logged(ZV_STATUS_KWU_HANDSHAKE, "KWU.G3_SWR"));
}

TEST_F(G3ProtocolTest, StreamRecoversFromBadBlocks) {
    struct Case {
        const char* name;
        std::vector<FaultRule> faults;
        std::vector<G3Bytes> requests;
    };
    const G3Bytes whole{0x04, 0x31, 0x00, 0x00, 0x08};
    const Case cases[] = {
        {"clean", {}, {whole}},
        // Two blocks not ready, then the page: within the three reads.
        {"not ready twice", {FaultRule::of(FaultKind::NotReady, 2).atPair(1)}, {whole}},
        // A bad sum, then two later pages: asked again from the bad page.
        {"bad sum", {FaultRule::of(FaultKind::WrongSum, 1).atPair(3)}, {whole, {0x04, 0x31, 0x00, 0xC0, 0x05}}},
        {"wrong address", {FaultRule::of(FaultKind::WrongAddress, 0x40).atPair(5)},
         {whole, {0x04, 0x31, 0x01, 0x40, 0x03}}},
        // Lost: reconnected before the request from the lost page.
        {"reader lost", {FaultRule::of(FaultKind::LinkLoss).atPair(2)},
         {whole, {0x01, 0xC0}, {0x01, 0xD0}, {0x04, 0x31, 0x00, 0x80, 0x06}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G3Installation installation(readerWithEvents(200));
        ASSERT_EQ(installation.open(), ZV_OK);
        for (const FaultRule& rule : c.faults) installation.firmware().faults().add(rule);
        G3Protocol protocol(installation.state->runtime, installation.state->kwu);
        G3Bytes memory(kG3BankSize, 0xEE);
        uint32_t reached = 0;
        const size_t mark = installation.mark();
        EXPECT_EQ(protocol.readEeprom(0, 0, 8, memory, std::nullopt, reached), ZV_OK);
        EXPECT_EQ(reached, 8u * 64);
        const auto bank = installation.reader().bank(0);
        EXPECT_EQ(G3Bytes(memory.begin(), memory.begin() + 512), G3Bytes(bank.begin(), bank.begin() + 512));
        EXPECT_EQ(memory[512], 0xEE);
        EXPECT_EQ(installation.framesSince(mark), c.requests);
    }
}

TEST_F(G3ProtocolTest, BrokenLimitsAreRefusedBeforeAnythingIsSent) {
    const size_t mark = rig.mark();
    G3Bytes memory(kG3BankSize);
    uint32_t reached = 0;
    EXPECT_THROW(g3.writeInternalEeprom(0, G3Bytes(9)), PreconditionError);
    EXPECT_THROW(g3.writeInternalEeprom(0, G3Bytes{}), PreconditionError);
    EXPECT_THROW(g3.writeEeprom(0x007C, G3Bytes(8)), PreconditionError);
    EXPECT_THROW(g3.readEeprom(2, 0, 1, memory, std::nullopt, reached), PreconditionError);
    EXPECT_THROW(g3.readEeprom(1, 0, 1, memory, std::nullopt, reached), PreconditionError);
    EXPECT_TRUE(rig.framesSince(mark).empty());
}

}  // namespace
}  // namespace zorvik
