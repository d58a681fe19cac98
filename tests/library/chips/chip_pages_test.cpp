// Page access through the dispatcher: which adapter and family can move
// pages at all, the read-back of every write, and the verified read of raw
// transfers (three equal reads, the blank test, the time budget).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "chips/chip_operations.h"
#include "foundation/id8.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "library/support/host_callbacks.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;
using test::AdapterTraffic;
using test::ChipInstallation;
using test::HostCallbacks;
using Page = std::array<uint8_t, 64>;

Bytes bytesOf(std::span<const uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

TEST(ChipPages, RefusedRoutesFailBeforeAnythingMoves) {
    struct Case {
        const char* what;
        uint8_t model;
        const char* type;
        uint8_t status;
        uint8_t pageLength = 0;  // set by the host through the record; 0: the family's
    };
    const Case cases[] = {
        {"DS1977 on the 1-Wire driver adapter", ZV_MODEL_KWC, "DS1977", ZV_STATUS_NOT_ON_ADAPTER},
        {"no adapter model", 0, "DS1996", ZV_STATUS_UNKNOWN_MODEL},
        {"identifier chip", ZV_MODEL_KWA, "DS1990A", ZV_STATUS_NO_PAGE_ACCESS},
        {"page length not the family's", ZV_MODEL_KWA, "DS1996", ZV_STATUS_NO_PAGE_ACCESS, 1},
    };
    struct Operation {
        const char* name;
        const char* label;
        std::function<uint8_t(LibraryState&, Page&)> run;
    };
    const Operation operations[] = {
        {"read", "Chip_ReadPage", [](LibraryState& s, Page& p) { return chipReadPage(s, 1, p); }},
        {"write", "Chip_WritePage", [](LibraryState& s, Page& p) { return chipWritePage(s, 1, p); }},
        {"verified read", "Chip_ReadPage", [](LibraryState& s, Page& p) { return chipReadVerifiedPage(s, 1, 0, p); }},
    };
    for (const Case& c : cases) {
        ChipInstallation rig(c.model, {{"type", c.type}});
        if (c.model != 0) {
            ASSERT_EQ(rig.open(), ZV_OK) << c.what << rig.log();
        }
        chipDecodeId(rig.state->chip, id8FromBusOrder(rig.simulator.device(test::kChipName)->rom().data()));
        if (c.pageLength != 0) rig.state->chip.TechInfo.PageLength = c.pageLength;
        AdapterTraffic traffic(rig.simulator, c.model);
        traffic.forget();
        const uint64_t start = rig.clock.elapsedMs();
        for (const Operation& op : operations) {
            SCOPED_TRACE(std::string(c.what) + ", " + op.name);
            Page page{};
            rig.state->runtime.log().clear();
            EXPECT_EQ(op.run(*rig.state, page), c.status);
            EXPECT_TRUE(rig.logged(c.status, op.label)) << rig.log();
        }
        EXPECT_TRUE(traffic.quiet()) << c.what;
        EXPECT_EQ(rig.clock.elapsedMs(), start) << c.what << ": nothing to repeat";
    }
}

class ChipPagesOnModel : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ChipPagesOnModel, WriteThatDoesNotReadBackGives216AndLeavesThePageAsWritten) {
    Bytes written(32);
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(2 * i);
    Bytes withStuckBit = written;
    withStuckBit[5] |= 1;
    const Bytes before(32, 0xA0);
    struct Case {
        const char* what;
        json faults;
        Bytes kept;
    };
    const Case cases[] = {
        {"stuck bit", {{"stuckBits", json::array({{{"address", 2 * 32 + 5}, {"bit", 0}, {"value", 1}}})}}, withStuckBit},
        {"writes ignored", {{"writesIgnored", true}}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChipInstallation rig(GetParam(), {{"type", "DS1996"}, {"faults", c.faults}});
        ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << rig.log();
        rig.chip().load(2 * 32, before);

        EXPECT_EQ(chipWritePage(*rig.state, 2, written), ZV_STATUS_VERIFY_FAILED);
        EXPECT_TRUE(rig.logged(ZV_STATUS_VERIFY_FAILED, "Chip_WritePage")) << rig.log();
        EXPECT_EQ(bytesOf(rig.chipPage(2, 32)), c.kept);
    }
}

INSTANTIATE_TEST_SUITE_P(ChipPages, ChipPagesOnModel, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWC, ZV_MODEL_KWD),
                         test::modelName);

// The verified read of raw transfers, on a DS1996 touched on the serial
// adapter.
class ChipPagesVerified : public ::testing::Test {
protected:
    void touch(const json& faults = json::object()) {
        rig = std::make_unique<ChipInstallation>(ZV_MODEL_KWA, json{{"type", "DS1996"}, {"faults", faults}});
        ASSERT_EQ(rig->open(), ZV_OK) << rig->log();
        ASSERT_EQ(chipTouch(*rig->state), ZV_OK) << rig->log();
        rig->state->runtime.log().clear();
    }
    uint8_t readVerified(uint16_t page, uint32_t testLength) {
        return chipReadVerifiedPage(*rig->state, page, testLength, buffer);
    }

    std::unique_ptr<ChipInstallation> rig;
    Page buffer{};
};

TEST_F(ChipPagesVerified, PageThatNeverReadsTheSameGives224OnceTheBudgetIsSpent) {
    touch({{"unstablePage", 2}});
    const uint64_t start = rig->clock.elapsedMs();
    EXPECT_EQ(readVerified(2, 0), ZV_STATUS_PAGES_DIFFER);
    const uint64_t elapsed = rig->clock.elapsedMs() - start;
    EXPECT_GE(elapsed, 3000u);
    EXPECT_LT(elapsed, 3500u) << "no attempt starts after the budget";
    EXPECT_TRUE(rig->logged(ZV_STATUS_PAGES_DIFFER, "Chip_TestEqual3Pages")) << rig->log();
}

TEST_F(ChipPagesVerified, BlankTestCountsErasedBytesAmongTheTestedOnes) {
    touch();
    struct Case {
        const char* what;
        size_t firstErased;
        size_t erased;
        uint32_t testLength;
        uint8_t status;
    };
    // The limit is 0.6 * 32 = 19.2 erased bytes.
    const Case cases[] = {
        {"19 of 32 erased", 0, 19, 0, ZV_OK},
        {"20 of 32 erased", 0, 20, 0, ZV_STATUS_BLANK_PAGE},
        {"20 erased behind the 12 tested bytes", 12, 20, 12, ZV_OK},
        {"20 erased among 24 tested bytes", 4, 20, 24, ZV_STATUS_BLANK_PAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes page(32, 0x11);
        std::fill_n(page.begin() + static_cast<std::ptrdiff_t>(c.firstErased), c.erased, uint8_t{0xFF});
        rig->chip().load(3 * 32, page);
        rig->state->runtime.log().clear();

        EXPECT_EQ(readVerified(3, c.testLength), c.status);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 32), page);
        EXPECT_EQ(rig->logged(ZV_STATUS_BLANK_PAGE, "Chip_TestPage"), c.status != ZV_OK) << rig->log();
    }
}

TEST_F(ChipPagesVerified, StopFromTheHostEndsTheLoopAtOnce) {
    touch({{"unstablePage", 2}});
    rig->state->runtime.setApplicationPM(&HostCallbacks::pump);
    HostCallbacks::onPump = [this] { rig->state->runtime.requestStop(); };
    AdapterTraffic(rig->simulator, ZV_MODEL_KWA).delayNextPageRead();
    const uint64_t start = rig->clock.elapsedMs();

    // The read under way when the stop comes gives the transport's 255,
    // and no further attempt follows.
    EXPECT_EQ(readVerified(2, 0), ZV_STATUS_STOPPED);
    EXPECT_GT(HostCallbacks::pumpCalls, 0);
    EXPECT_LT(rig->clock.elapsedMs() - start, 1000u);
}

}  // namespace
}  // namespace zorvik
