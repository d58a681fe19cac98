// The info page, decoded and encoded against the simulator's own page
// writer, which knows nothing of the library's codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chips/chip_operations.h"
#include "foundation/busy_lock.h"
#include "foundation/crc.h"
#include "foundation/id8.h"
#include "foundation/library_state.h"
#include "library/support/idle_platform.h"
#include "scenario/info_page.h"
#include "simulator/scenario/date_values.h"
#include "zorvik.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using kwsim::standardInfoPage;
using kwsim::zrbInfoPage;

// Family codes, the first identifier byte, of the three memory chips the info page is tested on.
constexpr uint8_t kDs1995 = 0x0A;
constexpr uint8_t kDs1996 = 0x0C;
constexpr uint8_t kDs1977 = 0x37;

// The ZRB identifier the host sets; its bytes 3..6 travel on the page.
constexpr ID8 kZrbId{{0xAB, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x1F}};
// The four bytes of kZrbId from index 3 that a ZRB page carries; decoding writes them back to the
// same place.
const std::array<uint8_t, 4> kZrbIdOnPage{0x12, 0x34, 0x56, 0x78};

// Only the first byte varies, so chipDecodeId sets the family and its geometry from it.
ID8 idOfFamily(uint8_t family) { return ID8{{family, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x3B}}; }

// Overwrites bytes of a page copy from the offset, to build pages the simulator's writer would not
// produce.
Bytes patched(Bytes page, size_t offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(offset));
    return page;
}

class InfoPageTest : public ::testing::Test {
protected:
    // Fixes the idle platform's clock at one instant, so any code that reads the current time sees
    // the same value on each run.
    InfoPageTest() { idle.clock.setNow(kwsim::dateTime(2026, 12, 12, 9, 0, 0)); }

    // The record as a touch of a chip of the family leaves it, with every
    // field the info page can address holding a value no page gives.
    void touched(uint8_t family) {
        // Decoding the identifier first sets family and geometry; the 0x77 and -7 fillers then
        // make any field a decode leaves alone easy to tell from one it writes.
        rChip& chip = state->chip;
        chipDecodeId(chip, idOfFamily(family));
        chip.Purpose = 0x77;
        chip.NewFormat = 0x77;
        std::fill(std::begin(chip.ZRB_ID.bytes), std::end(chip.ZRB_ID.bytes), uint8_t{0x77});
        chip.ActualSize = chip.MaxSize = chip.ChipCount = -7;
        chip.Percentage = chip.DateTime = -7.0;
        chip.Relee = 0x77;
    }

    std::string log() { return state->runtime.log().full(); }

    test::IdlePlatform idle;
    // Each test gets its own LibraryState on the idle platform, separate from the process-wide
    // state the exports use.
    std::unique_ptr<LibraryState> state = std::make_unique<LibraryState>(idle.platform);
};

// Only the fields the page addresses change.
void expectFields(const rChip& actual, const rChip& expected, const std::string& what) {
    EXPECT_EQ(actual.Purpose, expected.Purpose) << what;
    EXPECT_EQ(actual.NewFormat, expected.NewFormat) << what;
    EXPECT_EQ(id8ToStr(actual.ZRB_ID), id8ToStr(expected.ZRB_ID)) << what;
    EXPECT_EQ(actual.ActualSize, expected.ActualSize) << what;
    EXPECT_EQ(actual.MaxSize, expected.MaxSize) << what;
    EXPECT_DOUBLE_EQ(actual.Percentage, expected.Percentage) << what;
    EXPECT_DOUBLE_EQ(actual.DateTime, expected.DateTime) << what;
    EXPECT_EQ(actual.Relee, expected.Relee) << what;
    EXPECT_EQ(actual.ChipCount, expected.ChipCount) << what;
}

using InfoPageDecode = InfoPageTest;

TEST_F(InfoPageDecode, EveryPurposeFillsItsFieldsAndLeavesTheRest) {
    const double christmas = kwsim::dateTime(2026, 12, 24, 8, 30, 0);
    // 2026-12-24 08:30, a Thursday: five-byte form as readers write it.
    const Bytes christmas5 = {0x00, 0x30, 0x08, 0xA4, 0x92};
    const Bytes newTransfer = standardInfoPage(32, 1, 0x0020, 0x2000, std::nullopt);
    // ZRB cases expect only bytes 3 to 6 of ZRB_ID to change; the other four keep the 0x77 filler.
    auto zrbId = [](rChip& c) { std::copy(kZrbIdOnPage.begin(), kZrbIdOnPage.end(), c.ZRB_ID.bytes + 3); };
    struct Case {
        std::string what;
        uint8_t family;
        Bytes page;
        std::function<void(rChip&)> expect;
    };
    // The expected sizes follow from each page's end address and maximum. An end of 0x1010 on a
    // 32-byte page gives ActualSize 0x1010 - 32 = 4080 and Percentage 4080 / (8192 - 32) = 50. The
    // DS1977 case gives 0x4000 - 64 = 16320 of 0x7FC0 - 64, again 50. With the maximum equal to
    // one page, the percentage is expected to be 0.
    const Case cases[] = {
        {"new transfer chip on a DS1996", kDs1996, newTransfer,
         [](rChip& c) { c.Purpose = 1; c.NewFormat = 1; c.ActualSize = 0; c.MaxSize = 8192; c.Percentage = 0; }},
        {"transfer chip filled to 0x1010", kDs1996, standardInfoPage(32, 1, 0x1010, 0x2000, std::nullopt),
         [](rChip& c) { c.Purpose = 1; c.NewFormat = 1; c.ActualSize = 4080; c.MaxSize = 8192; c.Percentage = 50; }},
        {"half-full copy chip on a DS1977", kDs1977, standardInfoPage(64, 2, 0x4000, 0x7FC0, std::nullopt),
         [](rChip& c) { c.Purpose = 2; c.NewFormat = 1; c.ActualSize = 16320; c.MaxSize = 0x7FC0; c.Percentage = 50; }},
        {"time chip on a DS1995", kDs1995, standardInfoPage(32, 3, 0x0020, 0x2000, christmas),
         [&](rChip& c) { c.Purpose = 3; c.NewFormat = 1; c.DateTime = christmas; }},
        {"page of the old format, without the maker", kDs1996, patched(newTransfer, 14, Bytes(5, 0x00)),
         [](rChip& c) { c.Purpose = 1; c.NewFormat = 0; c.ActualSize = 0; c.MaxSize = 8192; c.Percentage = 0; }},
        {"unknown key byte", kDs1996, patched(newTransfer, 7, {0x11}),
         [](rChip& c) { c.Purpose = 0; c.NewFormat = 1; }},
        {"maximum equal to the page length", kDs1996, standardInfoPage(32, 1, 0x0020, 0x0020, std::nullopt),
         [](rChip& c) { c.Purpose = 1; c.NewFormat = 1; c.ActualSize = 0; c.MaxSize = 32; c.Percentage = 0; }},
        {"ZRB time chip", kDs1996, zrbInfoPage(32, 0xCA, kZrbIdOnPage, christmas5),
         [&](rChip& c) { c.Purpose = 5; c.DateTime = christmas; zrbId(c); }},
        {"ZRB relay chip", kDs1977, zrbInfoPage(64, 0x2A, kZrbIdOnPage, Bytes{0x01}),
         [&](rChip& c) { c.Purpose = 6; c.Relee = 1; zrbId(c); }},
        {"ZRB count chip", kDs1996, zrbInfoPage(32, 0xAA, kZrbIdOnPage, Bytes{0x09}),
         [&](rChip& c) { c.Purpose = 7; c.ChipCount = 9; zrbId(c); }},
        {"ZRB chip of type 0xBB", kDs1996, zrbInfoPage(32, 0xBB, kZrbIdOnPage),
         [&](rChip& c) { c.Purpose = 8; c.ActualSize = 0; zrbId(c); }},
        {"ZRB chip with a used size", kDs1996, zrbInfoPage(32, 0xBC, kZrbIdOnPage, Bytes{0x34, 0x12}),
         [&](rChip& c) { c.Purpose = 9; c.ActualSize = 0x1234; zrbId(c); }},
        {"ZRB page of an unknown type", kDs1996, zrbInfoPage(32, 0x42, kZrbIdOnPage),
         [&](rChip& c) { c.Purpose = 0; zrbId(c); }},
        {"no info page", kDs1996, Bytes(32, 0x00), [](rChip& c) { c.Purpose = 0; }},
    };
    // Each case starts again from the filled record, so the expected record differs from it only
    // in that case's fields. ZRB cases set no NewFormat, so the decode must leave the 0x77 there.
    for (const Case& c : cases) {
        touched(c.family);
        rChip expected = state->chip;
        c.expect(expected);
        // Unrecognised pages still return ZV_OK: the unknown key byte, the unknown ZRB type and
        // the empty page differ from real pages only by Purpose 0.
        EXPECT_EQ(chipDecodeInfo(*state, c.page.data()), ZV_OK) << c.what;
        expectFields(state->chip, expected, c.what);
    }
    // The log must stay empty across all cases, so no case may log anything while returning ZV_OK.
    EXPECT_EQ(log(), "") << "nothing failed";
}

TEST_F(InfoPageDecode, TimeChipWithoutAValidDateGives213AndKeepsItsPurpose) {
    // 31 February.
    const Bytes badTime = {0x00, 0x30, 0x08, 0xB1, 0x02};
    struct Case {
        Bytes page;
        uint8_t purpose;
    };
    // The bad time goes where each layout keeps its five-byte time: offset 9 on a standard page,
    // as the encode test below checks, and the data field of a ZRB 0xCA page.
    const Case cases[] = {
        {patched(standardInfoPage(32, 3, 0x20, 0x2000, kwsim::dateTime(2026, 1, 1)), 9, badTime), 3},
        {zrbInfoPage(32, 0xCA, kZrbIdOnPage, badTime), 5},
    };
    for (const Case& c : cases) {
        touched(kDs1996);
        // Cleared for each case, so the search below finds only this case's line.
        state->runtime.log().clear();
        // Decode fails with the invalid-time status but keeps the purpose, replaces the -7 filler
        // time with 0, and logs the status number under Chip_Decode_Info.
        EXPECT_EQ(chipDecodeInfo(*state, c.page.data()), ZV_STATUS_INVALID_TIME) << int{c.purpose};
        EXPECT_EQ(state->chip.Purpose, c.purpose);
        EXPECT_EQ(state->chip.DateTime, 0.0) << "no time";
        EXPECT_NE(log().find("Chip_Decode_Info: 213"), std::string::npos) << log();
    }
}

using InfoPageEncode = InfoPageTest;

TEST_F(InfoPageEncode, EveryPurposeMatchesTheSimulatorsPageAndDecodesBack) {
    const double christmas2014 = kwsim::dateTime(2014, 12, 24, 8, 30, 0);
    const Bytes christmas2014Bcd5 = {0x00, 0x30, 0x08, 0xA4, 0x72};
    struct Case {
        std::string what;
        uint8_t family;
        uint8_t purpose;
        Bytes reference;
    };
    const Case cases[] = {
        {"transfer chip, DS1996", kDs1996, 1, standardInfoPage(32, 1, 0x0020, 0x2000, std::nullopt)},
        {"copy chip, DS1995", kDs1995, 2, standardInfoPage(32, 2, 0x0020, 0x2000, std::nullopt)},
        {"time chip, DS1996", kDs1996, 3, standardInfoPage(32, 3, 0x0020, 0x2000, christmas2014)},
        {"transfer chip, DS1977", kDs1977, 1, standardInfoPage(64, 1, 0x0040, 0x7FC0, std::nullopt)},
        {"time chip, DS1977", kDs1977, 3, standardInfoPage(64, 3, 0x0040, 0x7FC0, christmas2014)},
        {"ZRB time chip", kDs1996, 5, zrbInfoPage(32, 0xCA, kZrbIdOnPage, christmas2014Bcd5)},
        {"ZRB relay chip", kDs1996, 6, zrbInfoPage(32, 0x2A, kZrbIdOnPage, Bytes{0x01})},
        {"ZRB count chip, count's low byte", kDs1995, 7, zrbInfoPage(32, 0xAA, kZrbIdOnPage, Bytes{0x05})},
        {"ZRB chip of type 0xBB, DS1977", kDs1977, 8, zrbInfoPage(64, 0xBB, kZrbIdOnPage)},
    };
    for (const Case& c : cases) {
        touched(c.family);
        rChip& chip = state->chip;
        // The record holds values for every purpose at once, so each case shows the encoder takes
        // only the fields its purpose needs; ChipCount 0x105 appears as its low byte 0x05.
        chip.Purpose = c.purpose;
        chip.NewFormat = 0;
        chip.DateTime = christmas2014;
        chip.Relee = 1;
        chip.ChipCount = 0x105;
        chip.ZRB_ID = kZrbId;
        // A buffer longer than the page: a zeroed page, then other bytes.
        std::array<uint8_t, 80> buffer;
        buffer.fill(0xEE);
        // Only the page's own length is zeroed, so the 0xEE tail shows whether the encoder stops
        // at length.
        std::fill_n(buffer.begin(), c.reference.size(), uint8_t{0});
        int32_t start = -1;
        int32_t length = -1;
        ASSERT_EQ(chipEncodeCreate(*state, start, length, buffer), ZV_OK) << c.what << log();
        EXPECT_EQ(start, 0) << c.what;
        ASSERT_EQ(length, static_cast<int32_t>(c.reference.size())) << c.what;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), c.reference) << c.what;
        EXPECT_TRUE(std::all_of(buffer.begin() + length, buffer.end(), [](uint8_t b) { return b == 0xEE; }))
            << c.what << ": nothing written past the page";
        // Encoding marks the record as the new format, although NewFormat was set to 0 above.
        EXPECT_EQ(chip.NewFormat, 1) << c.what;

        // Clearing the purpose before decoding the encoded page shows the purpose came back from
        // the bytes.
        chip.Purpose = 0;
        EXPECT_EQ(chipDecodeInfo(*state, buffer.data()), ZV_OK) << c.what;
        EXPECT_EQ(chip.Purpose, c.purpose) << c.what;
    }
}

// The page is built in the caller's buffer: the bytes no layout names keep
// what the caller put there, and the CRC16 covers them as they are.
TEST_F(InfoPageEncode, BytesNoLayoutNamesStayAsTheCallerLeftThem) {
    // Purpose 1, a standard page, and purpose 6, a ZRB relay page, cover both layouts.
    for (const uint8_t purpose : {uint8_t{1}, uint8_t{6}}) {
        touched(kDs1996);
        state->chip.Purpose = purpose;
        state->chip.Relee = 1;
        std::array<uint8_t, 32> zeroed{};
        std::array<uint8_t, 32> used;
        used.fill(0xEE);
        int32_t start = 0;
        int32_t length = 0;
        // Encoding the same record into a zeroed buffer and a 0xEE-filled buffer separates the
        // bytes the encoder writes from those it leaves. Any byte that differs must be the
        // caller's 0 or 0xEE, and at least one must differ.
        ASSERT_EQ(chipEncodeCreate(*state, start, length, zeroed), ZV_OK);
        ASSERT_EQ(chipEncodeCreate(*state, start, length, used), ZV_OK);
        size_t kept = 0;
        for (size_t i = 0; i < 30; ++i) {
            if (used[i] == zeroed[i]) continue;
            EXPECT_EQ(zeroed[i], 0) << "byte " << i << " of purpose " << int{purpose};
            EXPECT_EQ(used[i], 0xEE) << "byte " << i << " of purpose " << int{purpose};
            ++kept;
        }
        EXPECT_GT(kept, 0u) << int{purpose};
        // Bytes 30 and 31 hold the CRC16 of the first 30 bytes, low byte first, including the
        // caller's leftover bytes.
        EXPECT_EQ(used[30] | used[31] << 8, zorvik::crc16(std::span<const uint8_t>(used).first(30)));
    }
}

TEST_F(InfoPageEncode, TimeChipHoldsBothTimeForms) {
    touched(kDs1996);
    state->chip.Purpose = 3;
    state->chip.DateTime = kwsim::dateTime(2014, 12, 24, 8, 30, 0);  // a Wednesday
    std::array<uint8_t, 32> page{};
    int32_t start = 0;
    int32_t length = 0;
    ASSERT_EQ(chipEncodeCreate(*state, start, length, page), ZV_OK);
    // The five-byte form sits at offsets 9 to 13 and the seven-byte form at 22 to 28, both from
    // the same DateTime.
    EXPECT_EQ(Bytes(page.begin() + 9, page.begin() + 14), (Bytes{0x00, 0x30, 0x08, 0xA4, 0x72}));
    EXPECT_EQ(Bytes(page.begin() + 22, page.begin() + 29), (Bytes{0x00, 0x30, 0x08, 0x24, 0x03, 0x12, 0x14}));
}

TEST_F(InfoPageEncode, RefusalsWriteNothingAndLeaveTheLockAndStopFlagAlone) {
    struct Case {
        uint8_t family;
        uint8_t purpose;
        uint8_t status;
    };
    // Purposes 0 and 4 are refused on a DS1996, and 9 on a DS1977, though a purpose 9 page decodes
    // above; family 0x01 is refused as the wrong chip.
    const Case cases[] = {
        {kDs1996, 0, ZV_STATUS_NO_PURPOSE_ENCODING},
        {kDs1996, 4, ZV_STATUS_NO_PURPOSE_ENCODING},
        {kDs1977, 9, ZV_STATUS_NO_PURPOSE_ENCODING},
        {0x01, 1, ZV_STATUS_WRONG_CHIP},
    };
    // As if the encoder ran inside an operation that holds the lock and
    // the host had asked to stop.
    RunScope run(state->comm.lock());
    ASSERT_TRUE(run.held());
    // Holding the lock and setting the stop flag before the cases lets each refusal show that it
    // neither releases the lock (the counter stays 1) nor clears the flag.
    state->runtime.requestStop();
    for (const Case& c : cases) {
        touched(c.family);
        state->chip.Purpose = c.purpose;
        std::array<uint8_t, 64> page;
        page.fill(0xEE);
        int32_t start = -1;
        int32_t length = -1;
        state->runtime.log().clear();
        EXPECT_EQ(chipEncodeCreate(*state, start, length, page), c.status) << int{c.purpose};
        EXPECT_NE(log().find("Chip_Encode_Create: " + std::to_string(c.status)), std::string::npos) << log();
        EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0xEE; })) << int{c.purpose};
        // start stays -1, so a refusal reports no position either.
        EXPECT_EQ(start, -1);
        EXPECT_EQ(state->comm.lock().counter(), 1);
        EXPECT_TRUE(state->runtime.stopRequested());
    }
}

// The exports on the library state of this process.
TEST(InfoPageExports, BuffersAreTheCallersAndNullsAreRefused) {
    // This test uses the process-wide state the exports work on, so it must leave the lock free
    // and clears the log at the end.
    rChip& chip = libraryState().chip;
    chipDecodeId(chip, idOfFamily(kDs1996));
    chip.Purpose = 1;
    std::array<uint8_t, 40> page;
    page.fill(0xEE);
    std::fill_n(page.begin(), 32, uint8_t{0});
    int32_t start = -1;
    int32_t length = -1;
    ASSERT_EQ(Chip_Encode_Create(&start, &length, page.data()), ZV_OK);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 32), standardInfoPage(32, 1, 0x20, 0x2000, std::nullopt));
    EXPECT_EQ(page[32], 0xEE) << "the caller's buffer holds one page";

    chip.Purpose = 0;
    EXPECT_EQ(Chip_Decode_Info(page.data()), ZV_OK);
    EXPECT_EQ(chip.Purpose, 1);

    // A null page, a null start pointer and a null buffer are each refused with the precondition
    // status.
    EXPECT_EQ(Chip_Decode_Info(nullptr), ZV_STATUS_PRECONDITION);
    EXPECT_EQ(Chip_Encode_Create(nullptr, &length, page.data()), ZV_STATUS_PRECONDITION);
    EXPECT_EQ(Chip_Encode_Create(&start, &length, nullptr), ZV_STATUS_PRECONDITION);
    const uint8_t noName[256] = {0};
    EXPECT_EQ(Chip_UpgradeChip(noName), ZV_STATUS_FILE);
    EXPECT_EQ(libraryState().comm.lock().counter(), 0);
    logClear();
}

}  // namespace
}  // namespace zorvik
