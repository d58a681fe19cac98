// Orders to a ZRB unit behind the adapter, passed on by the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>

#include "chips/chip_operations.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"

namespace zorvik {
namespace {

using test::AdapterTraffic;
using test::ChipInstallation;

const kwsim::ZrbUnit::Id8 kUnitId{0x5A, 0x01, 0x02, 0xA3, 0xA4, 0xA5, 0xA6, 0x3C};
// 2025-03-14 (a Friday) 13:45:30, and the five BCD bytes the unit's clock
// takes for it.
constexpr double kFriday = 45730.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
constexpr kwsim::ZrbUnit::ClockBytes kFridayBcd{0x30, 0x45, 0x13, 0x54, 0xA3};

class SendOrder : public ::testing::TestWithParam<uint8_t> {};

TEST_P(SendOrder, ClockAndRelayReachTheUnitAndOtherOrdersSendNothing) {
    const uint8_t model = GetParam();
    ChipInstallation rig(model, {{"type", "DS1990A"}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    AdapterTraffic traffic(rig.simulator, model);
    traffic.firmware()->zrbUnits().emplace_back(kUnitId);
    const kwsim::ZrbUnit& unit = traffic.firmware()->zrbUnits().front();
    rChip& record = rig.state->chip;
    std::copy(kUnitId.begin(), kUnitId.end(), record.ZRB_ID.bytes);
    record.Relee = 0x5A;
    record.DateTime = kFriday;

    struct Case {
        int32_t order;
        uint8_t status;
        bool sends;
    };
    for (const Case c : {Case{2, ZV_OK, true}, Case{1, ZV_OK, true}, Case{3, ZV_OK, false}, Case{4, ZV_OK, false},
                         Case{5, ZV_STATUS_BAD_ORDER, false}, Case{0, ZV_STATUS_BAD_ORDER, false}}) {
        SCOPED_TRACE(c.order);
        traffic.forget();
        EXPECT_EQ(sendOrder(*rig.state, c.order), c.status) << rig.log();
        EXPECT_EQ(traffic.frames() > 0, c.sends);
        EXPECT_EQ(rig.state->comm.lock().counter(), 0);
    }
    EXPECT_EQ(unit.relay(), 0x5A);
    EXPECT_EQ(unit.clock(), kFridayBcd);
    EXPECT_TRUE(rig.logged(ZV_STATUS_BAD_ORDER, "Send_Order"));
}

INSTANTIATE_TEST_SUITE_P(SendOrder, SendOrder, ::testing::Values(ZV_MODEL_KWE, ZV_MODEL_KWD), test::modelName);

TEST(SendOrderBusy, HeldLockRefusesTheOrder) {
    ChipInstallation rig(ZV_MODEL_KWA, {{"type", "DS1990A"}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    AdapterTraffic traffic(rig.simulator, ZV_MODEL_KWA);
    traffic.forget();
    RunScope held(rig.state->comm.lock());
    EXPECT_EQ(sendOrder(*rig.state, 2), ZV_STATUS_BUSY);
    EXPECT_EQ(traffic.frames(), 0u);
}

}  // namespace
}  // namespace zorvik
