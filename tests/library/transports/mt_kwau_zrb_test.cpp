#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "library/transports/transport_rig.h"
#include "transports/mt_kwau.h"

namespace zorvik {
namespace {

using kwsim::FaultKind;
using kwsim::FaultRule;
using kwsim::ZrbUnit;
using test::Bytes;
using Frames = std::vector<Bytes>;

const ZrbUnit::Id8 kUnitId{0x5A, 0x01, 0x02, 0xA3, 0xA4, 0xA5, 0xA6, 0x3C};
const Bytes kZrbReset{0x01, 0x00};
// Connect by identity bytes 3 to 6.
const Bytes kConnect{0x06, 0x03, 0x01, 0xA3, 0xA4, 0xA5, 0xA6};
const Bytes kEnd{0x02, 0x02, 0xFF};

// 2025-03-14 (a Friday) 13:45:30 as days since 1899-12-30.
constexpr double kFriday = 45730.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
// Second, minute, hour in BCD; day 14 in BCD with 2025 mod 4 = 1 in bits
// 6-7; month 3 in BCD with Friday (5) in bits 5-7.
constexpr ZrbUnit::ClockBytes kFridayBcd{0x30, 0x45, 0x13, 0x54, 0xA3};

test::RigOptions withUnit(uint8_t model) {
    test::RigOptions options;
    options.model = model;
    options.firmware.zrbUnits.emplace_back(kUnitId);
    return options;
}

class ZrbTransportTest : public ::testing::TestWithParam<uint8_t> {
protected:
    ZrbTransportTest() : rig(withUnit(GetParam())) {
        std::copy(kUnitId.begin(), kUnitId.end(), rig.chip.ZRB_ID.bytes);
    }
    void SetUp() override { ASSERT_EQ(rig.open(), ZV_OK); }
    ZrbUnit& unit() { return rig.firmware().zrbUnits().front(); }

    test::TransportRig rig;
};

INSTANTIATE_TEST_SUITE_P(ZrbOver, ZrbTransportTest, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWD),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return info.param == ZV_MODEL_KWD ? "KWU" : "KWA";
                         });

TEST_P(ZrbTransportTest, SetRelayConnectsByIdentitySendsTheValueAndEnds) {
    rig.chip.Relee = 0x5A;
    ASSERT_EQ(rig.zrb.sendOrder(2), ZV_OK);
    EXPECT_EQ(unit().relay(), 0x5A);
    EXPECT_FALSE(unit().connected());
    EXPECT_EQ(rig.requests(), (Frames{kZrbReset, kConnect, {0x03, 0x02, 0x20, 0x5A}, kEnd}));
}

TEST_P(ZrbTransportTest, SetClockSendsTheFiveByteTimeOfTheChipRecord) {
    rig.chip.DateTime = kFriday;
    ASSERT_EQ(rig.zrb.sendOrder(1), ZV_OK);
    EXPECT_EQ(unit().clock(), kFridayBcd);
    const Bytes clockFrame{0x07, 0x02, 0xC0, 0x30, 0x45, 0x13, 0x54, 0xA3};
    EXPECT_EQ(rig.requests(), (Frames{kZrbReset, kConnect, clockFrame, kEnd}));
}

TEST_P(ZrbTransportTest, NoUnitWithTheIdentityFailsAfterTheBudget) {
    struct Case {
        const char* name;
        uint8_t idByte4;
        std::vector<FaultRule> faults;
        uint8_t expected;
    };
    const Case cases[] = {
        // The adapter connects, but the identity in its answer is not the
        // one asked for (answer byte 3 = identity byte 4).
        {"answer names another unit", kUnitId[4], {FaultRule::of(FaultKind::FlipBit, 3 * 8).onCommand(0x03).striking(0)},
         ZV_STATUS_ZRB_NO_ANSWER},
        // Nothing answers on the ZRB link: the adapter's own status.
        {"no such unit", 0x00, {}, 174},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.chip.ZRB_ID.bytes[4] = c.idByte4;
        rig.firmware().faults().rules() = c.faults;
        rig.firmware().frameLog().clear();
        const uint64_t start = rig.elapsedMs();
        EXPECT_EQ(rig.zrb.sendOrder(2), c.expected);
        EXPECT_GE(rig.elapsedMs() - start, MTKWAU::kWriteBudgetMs);
        EXPECT_EQ(unit().relay(), 0x00);
        const Frames sent = rig.requests();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{0x03, 0x02, 0x20, 0x00}), 0) << "relay order sent";
    }
}

TEST_P(ZrbTransportTest, OrdersThreeAndFourDoNothingOthersAreRefused) {
    const std::pair<int32_t, uint8_t> orders[] = {
        {3, ZV_OK}, {4, ZV_OK}, {5, ZV_STATUS_BAD_ORDER}, {0, ZV_STATUS_BAD_ORDER}, {-1, ZV_STATUS_BAD_ORDER}};
    for (const auto& [order, expected] : orders) {
        EXPECT_EQ(rig.zrb.sendOrder(order), expected) << order;
    }
    EXPECT_TRUE(rig.requests().empty());
}

}  // namespace
}  // namespace zorvik
