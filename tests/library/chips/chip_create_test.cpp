// Chip creation on the simulated adapters: the info page reaches page 0 of
// the chip and a touch reads the purpose back.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chips/chip_operations.h"
#include "foundation/id8.h"
#include "foundation/library_state.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "library/support/idle_platform.h"
#include "simulator/scenario/date_values.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;
using test::ChipInstallation;

constexpr ID8 kZrbId{{0xAB, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x1F}};

// The parameter is the adapter model; test::modelName names each instance.
class ChipCreateOnAdapter : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ChipCreateOnAdapter, EveryPurposeLandsOnPageZeroAndTouchReadsItBack) {
    const uint8_t model = GetParam();
    const double christmas = kwsim::dateTime(2026, 12, 24, 8, 30, 0);
    std::vector<const char*> types = {"DS1995", "DS1996"};
    // DS1977 is left out on KWC, where the failure test below shows that a touch of it is refused
    // as not on the adapter.
    if (model != ZV_MODEL_KWC) types.push_back("DS1977");
    for (const char* type : types) {
        ChipInstallation rig(model, {{"type", type}});
        ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        LibraryState& state = *rig.state;
        // The first touch fills the record from the blank chip, including TechInfo.PageLength,
        // which is used to read page 0 back.
        ASSERT_EQ(chipTouch(state), ZV_OK) << type << rig.log();
        EXPECT_EQ(state.chip.Purpose, 0) << type << ": a new chip has no purpose";
        const size_t pageLength = state.chip.TechInfo.PageLength;

        // Purposes 0, 4 and 9 are skipped; the encode tests refuse 0 and 4 on a DS1996 and 9 on a
        // DS1977.
        for (uint8_t purpose : {1, 2, 3, 5, 6, 7, 8}) {
            const std::string what = std::string(type) + " purpose " + std::to_string(purpose);
            rChip& chip = state.chip;
            chip.Purpose = purpose;
            chip.DateTime = christmas;
            chip.Relee = 1;
            chip.ChipCount = 3;
            chip.ZRB_ID = kZrbId;
            // The encoder's output from the same record is the reference for what chipCreate must
            // put on page 0; 64 bytes hold the longest page.
            std::array<uint8_t, 64> encoded{};
            int32_t start = 0;
            int32_t length = 0;
            ASSERT_EQ(chipEncodeCreate(state, start, length, encoded), ZV_OK) << what;

            ASSERT_EQ(chipCreate(state), ZV_OK) << what << rig.log();
            const std::span<const uint8_t> onChip = rig.chipPage(0, pageLength);
            EXPECT_EQ(Bytes(onChip.begin(), onChip.end()), Bytes(encoded.begin(), encoded.begin() + length)) << what;
            EXPECT_EQ(state.comm.lock().counter(), 0) << what;

            // DateTime is cleared so that, for time purposes 3 and 5, only the touch can bring the
            // value back.
            chip.DateTime = 0.0;
            ASSERT_EQ(chipTouch(state), ZV_OK) << what << rig.log();
            EXPECT_EQ(chip.Purpose, purpose) << what;
            if (purpose == 3 || purpose == 5) {
                EXPECT_DOUBLE_EQ(chip.DateTime, christmas) << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChipCreate, ChipCreateOnAdapter, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWD, ZV_MODEL_KWC),
                         test::modelName);

TEST(ChipCreateFailures, ChipsThatCannotTakeThePageKeepTheirs) {
    struct Case {
        std::string what;
        uint8_t model;
        json chip;
        uint8_t touch;
        uint8_t status;
        const char* label;
    };
    // A DS1996 whose simulator ignores writes, so the create ends with a failed verification.
    const json forgetful = {{"type", "DS1996"}, {"faults", {{"writesIgnored", true}}}};
    // Each case gives the expected touch status, then the create's status and log label; DS1977 on
    // KWC already fails the touch with the status the create then gives.
    const Case cases[] = {
        {"identifier chip", ZV_MODEL_KWA, {{"type", "DS1990A"}}, ZV_OK, ZV_STATUS_WRONG_CHIP, "Chip_Encode_Create"},
        {"chip that keeps nothing, USB", ZV_MODEL_KWD, forgetful, ZV_OK, ZV_STATUS_VERIFY_FAILED, "Chip_WritePage"},
        {"chip that keeps nothing, 1-Wire driver", ZV_MODEL_KWC, forgetful, ZV_OK, ZV_STATUS_VERIFY_FAILED,
         "Chip_WritePage"},
        {"DS1977 on the 1-Wire driver", ZV_MODEL_KWC, {{"type", "DS1977"}}, ZV_STATUS_NOT_ON_ADAPTER,
         ZV_STATUS_NOT_ON_ADAPTER, "Chip_WritePage"},
    };
    for (const Case& c : cases) {
        ChipInstallation rig(c.model, c.chip);
        ASSERT_EQ(rig.open(), ZV_OK) << c.what << rig.log();
        ASSERT_EQ(chipTouch(*rig.state), c.touch) << c.what << rig.log();
        // Only memory chips expose their bytes; for other devices the cast gives null and the
        // memory comparison is skipped.
        auto* memory = dynamic_cast<kwsim::MemoryChip*>(rig.simulator.device(test::kChipName));
        const Bytes before = memory != nullptr ? Bytes(memory->memory().begin(), memory->memory().end()) : Bytes{};

        // The purpose is set after the touch, because the touch decodes the chip's page into it.
        rig.state->chip.Purpose = 1;
        EXPECT_EQ(chipCreate(*rig.state), c.status) << c.what;
        EXPECT_TRUE(rig.logged(c.status, c.label)) << c.what << rig.log();
        if (memory != nullptr) {
            EXPECT_EQ(Bytes(memory->memory().begin(), memory->memory().end()), before) << c.what;
        }
        // Even a failing create must leave the lock released.
        EXPECT_EQ(rig.state->comm.lock().counter(), 0) << c.what;
    }
}

// Chips the scenario gives a role: touching them decodes what the
// simulator's page writer put on page 0.
TEST(InfoPageScenario, TouchReadsTheRoleTheScenarioGaveTheChip) {
    struct Case {
        json chip;
        uint8_t purpose;
        int32_t actualSize;
        int32_t maxSize;
        double percentage;
        double dateTime;
        uint8_t relay;
        const char* zrbId;
    };
    const double christmas = kwsim::dateTime(2026, 12, 24, 8, 30, 0);
    // The ZRB case expects only bytes 3 to 6 of the scenario's identifier back, with the rest
    // zero. The DS1977 case repeats the decode test's arithmetic: 0x4000 - 64 = 16320 of 0x7FC0 -
    // 64, which is 50 percent.
    const Case cases[] = {
        {{{"type", "DS1996"}, {"infoPage", {{"purpose", 1}}}}, 1, 0, 8192, 0.0, 0.0, 0, "0000000000000000"},
        {{{"type", "DS1977"}, {"infoPage", {{"purpose", 2}, {"endAddress", 0x4000}}}},
         2, 16320, 0x7FC0, 50.0, 0.0, 0, "0000000000000000"},
        {{{"type", "DS1995"}, {"infoPage", {{"purpose", 3}, {"time", "2026-12-24T08:30:00"}}}},
         3, 0, 0, 0.0, christmas, 0, "0000000000000000"},
        {{{"type", "DS1996"}, {"zrbPage", {{"type", "0x2A"}, {"id", "AB0000123456781F"}, {"data", "01"}}}},
         6, 0, 0, 0.0, 0.0, 1, "0000001234567800"},
    };
    for (const Case& c : cases) {
        const std::string what = c.chip.dump();
        ChipInstallation rig(ZV_MODEL_KWD, c.chip);
        ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
        rChip& chip = rig.state->chip;
        // Zeroing the size, percentage and time fields first makes a 0 in the expectations mean
        // the touch did not set that field.
        chip.ActualSize = chip.MaxSize = 0;
        chip.Percentage = chip.DateTime = 0.0;
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK) << what << rig.log();
        EXPECT_EQ(chip.Purpose, c.purpose) << what;
        EXPECT_EQ(chip.ActualSize, c.actualSize) << what;
        EXPECT_EQ(chip.MaxSize, c.maxSize) << what;
        EXPECT_DOUBLE_EQ(chip.Percentage, c.percentage) << what;
        EXPECT_DOUBLE_EQ(chip.DateTime, c.dateTime) << what;
        EXPECT_EQ(chip.Relee, c.relay) << what;
        EXPECT_EQ(id8ToStr(chip.ZRB_ID), c.zrbId) << what;
    }
}

TEST(InfoPageScenario, MistakesNameTheirKey) {
    struct Case {
        json chip;
        const char* message;
    };
    // Each mistake must make the ChipInstallation constructor throw std::invalid_argument with a
    // message containing the given key path or phrase.
    const Case cases[] = {
        {{{"type", "DS1990A"}, {"infoPage", {{"purpose", 1}}}}, "chips[0].infoPage: only DS1995"},
        {{{"infoPage", {{"purpose", 3}}}}, "chips[0].infoPage: a time chip needs a time"},
        {{{"infoPage", {{"purpose", 1}, {"endAddress", 16}}}}, "chips[0].infoPage: end address"},
        {{{"infoPage", json::object()}}, "chips[0].infoPage.purpose: expected a number"},
        {{{"zrbPage", 5}}, "chips[0].zrbPage: expected an object"},
        {{{"zrbPage", {{"type", "0xBC"}, {"data", "000102030405060708090A0B0C0D"}}}}, "chips[0].zrbPage: type data"},
        {{{"zrbPage", {{"type", "0xCA"}, {"id", "AB00"}}}}, "chips[0].zrbPage.id"},
        {{{"transfer", json::object()}, {"infoPage", {{"purpose", 1}}}}, "give one of them"},
    };
    for (const Case& c : cases) {
        try {
            ChipInstallation rig(ZV_MODEL_KWA, c.chip);
            // Reaching this line means the constructor accepted the chip.
            ADD_FAILURE() << c.chip.dump() << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.chip.dump() << " -> " << error.what();
        }
    }
}

// A reader on the adapter instead of a chip: only a time chip's time goes to
// a known reader, through the reader protocol for a G3 and an emulated time
// chip for a G2; the idle platform has no adapter for either.
TEST(ChipCreateOnReader, OnlyTimeChipsOfKnownReadersGetAsFarAsTheReaderProtocol) {
    struct Case {
        uint8_t hardware;
        uint8_t purpose;
        uint8_t status;
        const char* label;
    };
    // Hardware 3 and 1 with a time purpose reach the reader protocol and fail there for want of an
    // adapter. Other purposes stop in Chip_Create, as does the unknown hardware 2.
    const Case cases[] = {
        {3, 3, kFtInvalidHandle, "G3_WriteTime"},
        {1, 3, kFtInvalidHandle, "G2_WriteChipPage"},
        {3, 1, ZV_STATUS_NO_PURPOSE_ENCODING, "Chip_Create"},
        {1, 5, ZV_STATUS_NO_PURPOSE_ENCODING, "Chip_Create"},
        {2, 3, ZV_STATUS_UNKNOWN_READER, "Chip_Create"},
    };
    test::IdlePlatform idle;
    // One state serves every case; Sensor 1 marks the chip as a reader, and the log is cleared per
    // case so each search finds only that case's line.
    auto state = std::make_unique<LibraryState>(idle.platform);
    for (const Case& c : cases) {
        state->chip.Sensor = 1;
        state->chip.SensorInfo.Hardware = c.hardware;
        state->chip.Purpose = c.purpose;
        state->runtime.log().clear();
        EXPECT_EQ(chipCreate(*state), c.status) << int{c.hardware} << '/' << int{c.purpose};
        EXPECT_NE(state->runtime.log().full().find(std::string(c.label) + ": " + std::to_string(c.status)),
                  std::string::npos)
            << state->runtime.log().full();
        // The lock must be free again after each refusal.
        EXPECT_EQ(state->comm.lock().counter(), 0);
    }
}

}  // namespace
}  // namespace zorvik
