#include "transports/mt_kwa.h"

#include <gtest/gtest.h>

#include <array>

#include "library/transports/transport_rig.h"

namespace zorvik {
namespace {

using kwsim::FaultKind;
using kwsim::FaultRule;
using test::Bytes;
using test::HostCallbacks;

constexpr std::array<uint8_t, 4> kIdentity{0xA1, 0xB2, 0xC3, 0xD4};
const Bytes kIdentityRequest{0x01, 0xF0};
const Bytes kIdentityAnswer{0x00, 0xA1, 0xB2, 0xC3, 0xD4};

test::RigOptions serialAdapter() {
    test::RigOptions options;
    options.firmware.identity = kIdentity;
    return options;
}

class MTKWATest : public ::testing::Test {
protected:
    // Opened and powered; the clock and the pump count start afresh.
    void openAdapter() {
        ASSERT_EQ(rig.kwa.open(), ZV_OK);
        opened = rig.elapsedMs();
        HostCallbacks::pumpCalls = 0;
    }
    // The response of the identity request, with bytes that did not come
    // left as 0xEE.
    uint8_t ask(Bytes& response) {
        response.assign(kIdentityAnswer.size(), 0xEE);
        return rig.kwa.exchange(kIdentityRequest, response, response.size());
    }
    void addFault(const FaultRule& rule) { rig.firmware().faults().add(rule.onCommand(0xF0)); }

    test::TransportRig rig{serialAdapter()};
    uint64_t opened = 0;
};

TEST_F(MTKWATest, OpenSetsTheLineAndPowerCyclesTheAdapter) {
    ASSERT_EQ(rig.kwa.open(), ZV_OK);
    const zorvik::SerialLineSettings& line = rig.serial.settings();
    EXPECT_EQ(line.baud, 57600u);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, 0);
    EXPECT_EQ(line.stopBits, 0);
    EXPECT_TRUE(rig.serial.powered());
    // 200 ms settle, 2 s off, 2 s on.
    EXPECT_GE(rig.elapsedMs(), 4200u);
    EXPECT_GT(HostCallbacks::pumpCalls, 0);
    EXPECT_EQ(rig.runtime.log().lineCount(), 0u);
}

TEST_F(MTKWATest, PortWithoutAdapterGives164AndNothingElse) {
    rig.downloader.port = "COM9";
    EXPECT_EQ(rig.kwa.open(), 164);
    EXPECT_TRUE(rig.logged(164, "KWA.InitCommunication"));
    EXPECT_EQ(rig.runtime.log().lineCount(), 1u);
    // No settle wait, no power cycle.
    EXPECT_LT(rig.elapsedMs(), 200u);
    EXPECT_FALSE(rig.serial.isOpen());
    EXPECT_FALSE(rig.serial.powered());
}

TEST_F(MTKWATest, StopDuringThePowerWaitsDoesNotShortenThem) {
    HostCallbacks::onPump = [&] { rig.runtime.requestStop(); };
    EXPECT_EQ(rig.kwa.open(), ZV_OK);
    EXPECT_GE(rig.elapsedMs(), 4200u);
    EXPECT_TRUE(rig.serial.powered());
}

TEST_F(MTKWATest, IdentityIsThreeZerosTheFourBytesAndTheirCrc) {
    openAdapter();
    ASSERT_EQ(rig.kwa.identifyAdapter(), ZV_OK);
    // The CRC runs over the bytes as an identifier travels: byte 0, then
    // bytes 6 down to 1.
    const Bytes onWire{0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00};
    const Bytes expected{0x00, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, kwsim::testing::referenceCrc8(onWire)};
    EXPECT_EQ(test::bytesOf(rig.downloader.id), expected);
    EXPECT_EQ(rig.requests(), std::vector<Bytes>{kIdentityRequest});
}

TEST_F(MTKWATest, LateAnswerWithinTheBudgetIsComplete) {
    openAdapter();
    addFault(FaultRule::of(FaultKind::Late, 900));
    Bytes response;
    EXPECT_EQ(ask(response), ZV_OK);
    EXPECT_EQ(response, kIdentityAnswer);
    EXPECT_GE(rig.elapsedMs() - opened, 900u);
    EXPECT_EQ(rig.runtime.log().lineCount(), 0u);
}

TEST_F(MTKWATest, ShortAnswerIsReadAndGives171) {
    openAdapter();
    addFault(FaultRule::of(FaultKind::DropBytes, 2));
    Bytes response;
    EXPECT_EQ(ask(response), 171);
    EXPECT_EQ(response, (Bytes{0x00, 0xA1, 0xB2, 0xEE, 0xEE}));
    EXPECT_TRUE(rig.logged(171, "KWA.Wait"));
    EXPECT_GE(rig.elapsedMs() - opened, 1000u);
}

TEST_F(MTKWATest, NonzeroStatusGives174) {
    openAdapter();
    addFault(FaultRule::of(FaultKind::Status, 1));
    Bytes response;
    EXPECT_EQ(ask(response), 174);
    EXPECT_EQ(response[0], 0x01);
}

TEST_F(MTKWATest, StaleBytesArePurgedBeforeTheRequest) {
    openAdapter();
    // An earlier answer nobody read: the hardware model, two bytes.
    const Bytes earlier{0x01, 0xFF};
    uint32_t written = 0;
    ASSERT_TRUE(rig.serial.write(earlier.data(), static_cast<uint32_t>(earlier.size()), written));
    rig.clock.sleep(10);
    Bytes response;
    EXPECT_EQ(ask(response), ZV_OK);
    EXPECT_EQ(response, kIdentityAnswer);
}

TEST_F(MTKWATest, StopFromThePumpEndsAReadWith255) {
    openAdapter();
    HostCallbacks::onPump = [&] { rig.runtime.requestStop(); };
    std::array<uint8_t, 5> response{};
    // Nothing was asked, so nothing ever comes: only the stop ends the read
    // before its 3 s budget.
    EXPECT_EQ(rig.kwa.read(response), 255);
    EXPECT_GT(HostCallbacks::pumpCalls, 0);
    EXPECT_LT(rig.elapsedMs() - opened, 3000u);
    EXPECT_TRUE(rig.logged(255, "KWA.Read"));
}

TEST_F(MTKWATest, ClosePowersOffForTwoSecondsAndReleasesThePort) {
    openAdapter();
    EXPECT_EQ(rig.kwa.close(), ZV_OK);
    EXPECT_FALSE(rig.serial.powered());
    EXPECT_FALSE(rig.serial.isOpen());
    EXPECT_GE(rig.elapsedMs() - opened, 2000u);

    ASSERT_EQ(rig.kwa.open(), ZV_OK);
    EXPECT_EQ(rig.kwa.identifyAdapter(), ZV_OK);
}

}  // namespace
}  // namespace zorvik
