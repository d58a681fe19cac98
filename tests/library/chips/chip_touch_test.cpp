// The touch on every adapter model: what it learns of each chip family, and
// that a data chip's info page is believed only once it reads consistently.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "chips/chip_operations.h"
#include "foundation/id8.h"
#include "foundation/status.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "onewire/ds1990a.h"

namespace zorvik {
namespace {

using nlohmann::json;
using test::AdapterTraffic;
using test::ChipInstallation;

auto geometry(const rChipTechInfo& t) { return std::tuple(t.PageLength, t.Capacity, t.LastPage); }

ID8 idOf(const kwsim::OneWireDevice& device) { return id8FromBusOrder(device.rom().data()); }

class ChipTouch : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ChipTouch, EachFamilySetsItsGeometryAndOnlyDataChipsAreRead) {
    const uint8_t model = GetParam();
    // The 1-Wire driver adapter moves no DS1977 pages: the touch learns the
    // chip's family but not its purpose.
    const bool ds1977Pages = model != ZV_MODEL_KWC;
    const uint8_t ds1977Status = ds1977Pages ? kOk : uint8_t{ZV_STATUS_NOT_ON_ADAPTER};
    struct Case {
        const char* type;
        uint8_t family;
        rChipTechInfo geometry;
        std::vector<uint8_t> infoPage;
        uint8_t status;
        uint8_t purpose;
        int32_t actualSize;
    };
    const Case cases[] = {
        {"DS1990A", 0x01, {32, 0, 8192, 255}, {}, ZV_OK, 0, 0},
        {"DS1995", 0x0A, {32, 0, 2048, 63}, test::transferPage(32, 100), ZV_OK, 1, 100},
        {"DS1996", 0x0C, {32, 0, 8192, 255}, test::transferPage(32, 4080), ZV_OK, 1, 4080},
        {"DS1977", 0x37, {64, 0, 32768, 511}, test::transferPage(64, 1000), ds1977Status, ds1977Pages, ds1977Pages ? 1000 : 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ChipInstallation rig(model, {{"type", c.type}});
        ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        if (!c.infoPage.empty()) rig.chip().load(0, c.infoPage);
        rChip& record = rig.state->chip;
        record.Purpose = 9;
        record.ActualSize = 0;
        AdapterTraffic traffic(rig.simulator, model);
        traffic.forget();

        ASSERT_EQ(chipTouch(*rig.state), c.status) << rig.log();
        EXPECT_TRUE(equalId(record.ID, idOf(*rig.simulator.device(test::kChipName))));
        EXPECT_EQ(record.Family, c.family);
        EXPECT_EQ(geometry(record.TechInfo), geometry(c.geometry));
        EXPECT_EQ(record.Purpose, c.purpose);
        EXPECT_EQ(record.ActualSize, c.actualSize);
        // An info page whose CRC16 holds is read once.
        EXPECT_EQ(traffic.memoryReads(), c.status == ZV_OK && c.purpose != 0 ? 1u : 0u);
        if (c.status != ZV_OK) {
            EXPECT_TRUE(rig.logged(c.status, "InfoChip")) << rig.log();
        }
        EXPECT_EQ(rig.state->comm.lock().counter(), 0);
    }
}

TEST_P(ChipTouch, UnknownFamilyKeepsTheFamilyAndGeometryOfTheLastChip) {
    const uint8_t model = GetParam();
    ChipInstallation rig(model, {{"type", "DS1995"}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();

    AdapterTraffic traffic(rig.simulator, model);
    traffic.probe().detach(*rig.simulator.device(test::kChipName));
    kwsim::Ds1990a unknown(kwsim::romFor(0x14, 0x00000000C0DE));
    traffic.probe().attach(unknown);
    traffic.forget();

    ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
    const rChip& record = rig.state->chip;
    EXPECT_TRUE(equalId(record.ID, idOf(unknown)));
    EXPECT_EQ(record.Family, 0x0A);
    EXPECT_EQ(geometry(record.TechInfo), geometry({32, 0, 2048, 63}));
    EXPECT_EQ(traffic.memoryReads(), 0u);
}

TEST_P(ChipTouch, InfoPageThatNeverReadsTheSameLeavesThePurposeUnknown) {
    ChipInstallation rig(GetParam(), {{"type", "DS1996"}, {"faults", {{"unstablePage", 0}}}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    rig.chip().load(0, test::transferPage(32, 4080));
    const uint64_t start = rig.clock.elapsedMs();

    EXPECT_EQ(chipTouch(*rig.state), ZV_STATUS_PAGES_DIFFER);
    EXPECT_EQ(rig.state->chip.Purpose, 0);
    EXPECT_EQ(rig.state->chip.Family, 0x0C) << "the identifier is decoded all the same";
    EXPECT_TRUE(rig.logged(ZV_STATUS_PAGES_DIFFER, "Chip_TestEqual3Pages")) << rig.log();
    EXPECT_TRUE(rig.logged(ZV_STATUS_PAGES_DIFFER, "InfoChip")) << rig.log();
    EXPECT_GE(rig.clock.elapsedMs() - start, 3000u) << "read again for the whole budget";
}

// The first read of the info page comes with its signature and end address
// misread; its CRC16 gives it away and the page is read until it agrees.
TEST_P(ChipTouch, MisreadInfoPageIsReadAgainUntilItAgrees) {
    const uint8_t model = GetParam();
    ChipInstallation rig(model, {{"type", "DS1996"}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    rig.chip().load(0, test::transferPage(32, 4080));
    rig.chip().faults().flipNextReads(5);
    AdapterTraffic traffic(rig.simulator, model);
    traffic.forget();

    ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
    EXPECT_EQ(rig.state->chip.Purpose, 1);
    EXPECT_EQ(rig.state->chip.ActualSize, 4080);
    EXPECT_EQ(rig.state->chip.MaxSize, 0x2000);
    EXPECT_EQ(traffic.memoryReads(), 2u) << "one misread, then one whose CRC16 holds";
}

// A stuck bit reads the same every time, so three reads agree on it; the
// page's CRC16 gives it away. A damaged page never decides how much is
// downloaded or whether the chip is cleared, and a chip whose signature is
// damaged is not taken for an unwritten one ("empty").
TEST_P(ChipTouch, InfoPageThatKeepsFailingItsCrcIsNeverBelieved) {
    const struct {
        const char* what;
        kwsim::MemoryFaults::StuckBit stuck;
    } cases[] = {
        {"end address 0x1010 reads as 0x1000", {3, 4, 0}},
        {"signature 'K' reads as 'J'", {0, 0, 0}},
        {"signature 'C' reads as 'S'", {2, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChipInstallation rig(GetParam(), {{"type", "DS1996"}});
        ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        rig.chip().load(0, test::transferPage(32, 4080));
        rig.chip().faults().addStuckBit(c.stuck);

        EXPECT_EQ(chipTouch(*rig.state), ZV_STATUS_CHECKSUM);
        EXPECT_EQ(rig.state->chip.Purpose, 0);
        EXPECT_EQ(rig.state->chip.ActualSize, 0);
        EXPECT_TRUE(rig.logged(ZV_STATUS_CHECKSUM, "InfoChip")) << rig.log();
    }
}

// A chip whose info page names no size (a time chip, an unwritten chip)
// leaves nothing to download: no size of the chip touched before it stays.
TEST_P(ChipTouch, ATouchKeepsNoSizeOfTheChipBefore) {
    const struct {
        const char* what;
        std::vector<uint8_t> page;
    } cases[] = {
        {"time chip", kwsim::standardInfoPage(32, kwsim::kPurposeTime, 32, 0x2000, 46000.5)},
        {"unwritten chip", std::vector<uint8_t>(32, 0xFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChipInstallation rig(GetParam(), {{"type", "DS1996"}});
        ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        rig.chip().load(0, test::transferPage(32, 4080));
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
        ASSERT_EQ(rig.state->chip.ActualSize, 4080);

        rig.chip().load(0, c.page);
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
        EXPECT_NE(rig.state->chip.Purpose, 1);
        EXPECT_EQ(rig.state->chip.ActualSize, 0);
        EXPECT_EQ(rig.state->chip.MaxSize, 0);
        EXPECT_EQ(rig.state->chip.Percentage, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(ChipTouch, ChipTouch, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWC, ZV_MODEL_KWD),
                         test::modelName);

}  // namespace
}  // namespace zorvik
