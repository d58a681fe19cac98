// The exports of the current chip on the library state of this process:
// the record's accessors, the identifier decoding, the buffers, and the
// locking operations as far as they go without an adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "foundation/library_state.h"
#include "zorvik.h"

namespace zorvik {
namespace {

// The chip record and adapter model live in the process-wide library state. SetUp therefore saves
// both and clears the log, and TearDown puts them back, so one test's chip does not carry over
// into the next.
class ChipAccessors : public ::testing::Test {
protected:
    void SetUp() override {
        savedChip = libraryState().chip;
        savedModel = Downloader_GetModel();
        logClear();
    }
    void TearDown() override {
        libraryState().chip = savedChip;
        Downloader_SetModel(static_cast<uint8_t>(savedModel));
    }

    rChip savedChip{};
    int32_t savedModel = 0;
};

// Compares only page length, capacity and last page. In every case below the last page is capacity
// over page length minus one, for example 2048 / 32 - 1 = 63 and 32768 / 64 - 1 = 511.
auto geometry(const rChipTechInfo& t) { return std::tuple(t.PageLength, t.Capacity, t.LastPage); }

TEST_F(ChipAccessors, DecodeIdTakesTheFamilyAndGeometryOfKnownFamiliesOnly) {
    struct Case {
        uint8_t idFamily;
        uint8_t family;
        rChipTechInfo geometry;
        zvBool dataChip;
    };
    // In this order: an unknown family keeps what the chip before it set.
    const Case cases[] = {
        {0x0A, 0x0A, {32, 0, 2048, 63}, 1},   {0x14, 0x0A, {32, 0, 2048, 63}, 0},
        {0x37, 0x37, {64, 0, 32768, 511}, 1}, {0x09, 0x37, {64, 0, 32768, 511}, 0},
        {0x01, 0x01, {32, 0, 8192, 255}, 0},  {0x0C, 0x0C, {32, 0, 8192, 255}, 1},
    };
    // Cases 0x14 and 0x09 each follow a known family whose family and geometry they must keep, so
    // the table's order matters; Chip_GetID still returns all eight bytes in every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.idFamily));
        const ID8 id{{c.idFamily, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}};
        Chip_Decode_ID(&id);
        ID8 back{};
        Chip_GetID(&back);
        EXPECT_EQ(std::memcmp(back.bytes, id.bytes, 8), 0);
        EXPECT_EQ(Chip_GetFamily(), c.family);
        rChipTechInfo techInfo{};
        Chip_GetTechInfo(&techInfo);
        EXPECT_EQ(geometry(techInfo), geometry(c.geometry));
        EXPECT_EQ(Chip_IsDataChip(&id), c.dataChip);
    }
}

// Each accessor reaches its own field of the record the host also sees
// through the pointer.
TEST_F(ChipAccessors, EveryFieldReachesTheHostThroughItsAccessor) {
    // net_Chip_GetID hands out the address of the state's own record, so writes through it and
    // through the setters reach the same fields.
    rChip* chip = net_Chip_GetID();
    ASSERT_EQ(chip, &libraryState().chip);
    chip->ActualSize = 4080;
    chip->MaxSize = 8192;
    chip->Percentage = 49.8;
    chip->ChipCount = -3;
    chip->Sensor = 1;
    // The serial is wider than 32 bits and the date below has a fraction, so the checks cover each
    // field's full width and precision.
    chip->SensorInfo.Serial = 0x123456789A;
    Chip_SetPurpose(7);
    Chip_SetRelee(0xA5);
    Chip_SetDateTime(46368.75);
    const ID8 zrb{{0xAB, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x1F}};
    Chip_SetZRB_ID(&zrb);

    EXPECT_EQ(Chip_GetActualSize(), 4080);
    EXPECT_EQ(Chip_GetMaxSize(), 8192);
    EXPECT_DOUBLE_EQ(Chip_GetPercentage(), 49.8);
    EXPECT_EQ(Chip_GetChipCount(), -3);
    EXPECT_EQ(Chip_Sensor(), 1);
    EXPECT_EQ(Chip_SensorSerial(), 0x123456789A);
    EXPECT_EQ(chip->Purpose, 7);
    EXPECT_EQ(Chip_GetPurpose(), 7);
    EXPECT_EQ(chip->Relee, 0xA5);
    EXPECT_EQ(Chip_GetRelee(), 0xA5);
    EXPECT_DOUBLE_EQ(chip->DateTime, 46368.75);
    EXPECT_DOUBLE_EQ(Chip_GetDateTime(), 46368.75);
    ID8 zrbBack{};
    Chip_GetZRB_ID(&zrbBack);
    EXPECT_EQ(std::memcmp(zrbBack.bytes, zrb.bytes, 8), 0);
    EXPECT_EQ(std::memcmp(chip->ZRB_ID.bytes, zrb.bytes, 8), 0);
}

TEST_F(ChipAccessors, BuffersCopyAllTheirBytesIncludingTheLast) {
    std::vector<uint8_t> in(ZV_BUFFER_SIZE);
    // The pattern i*31+5, wrapped to a byte, makes neighbouring bytes differ; reversing it for the
    // download check means the download must overwrite what the upload check left in out.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 31 + 5);
    SetUploadData(in.data());
    std::vector<uint8_t> out(ZV_BUFFER_SIZE, 0);
    GetUploadData(out.data());
    EXPECT_EQ(out, in);

    std::reverse(in.begin(), in.end());
    std::copy(in.begin(), in.end(), libraryState().downloadData);
    GetDownloadData(out.data());
    EXPECT_EQ(out, in);
}

TEST_F(ChipAccessors, NullPointersAreNeverFollowed) {
    // Snapshots of the record and the first upload byte show the null calls below changed nothing.
    const rChip before = libraryState().chip;
    const uint8_t firstUploaded = libraryState().uploadData[0];
    Chip_GetID(nullptr);
    Chip_Decode_ID(nullptr);
    Chip_GetTechInfo(nullptr);
    Chip_GetZRB_ID(nullptr);
    Chip_SetZRB_ID(nullptr);
    SetUploadData(nullptr);
    GetUploadData(nullptr);
    GetDownloadData(nullptr);
    EXPECT_EQ(Chip_IsDataChip(nullptr), 0);
    EXPECT_EQ(std::memcmp(&before, &libraryState().chip, sizeof before), 0);
    EXPECT_EQ(libraryState().uploadData[0], firstUploaded);

    // With a null count pointer the download is refused before any transport is chosen; the log
    // line gives the export name, the status number and its text.
    EXPECT_EQ(Chip_RawDownload(-1, nullptr), ZV_STATUS_PRECONDITION);
    EXPECT_STREQ(logGet(), "Chip_RawDownload: 232 a documented limit was broken");
}

// Without an adapter model every operation stops where it would pick a
// transport; the touch has already forgotten the purpose by then.
TEST_F(ChipAccessors, OperationsWithoutAnAdapterModelGive210) {
    // Model 0 means no adapter; TearDown restores the saved model.
    Downloader_SetModel(0);
    const ID8 ds1996{{0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x3B}};
    Chip_Decode_ID(&ds1996);
    Chip_SetPurpose(1);

    // The touch clears the purpose before failing, as the next line checks.
    EXPECT_EQ(Chip_Touch(), ZV_STATUS_UNKNOWN_MODEL);
    EXPECT_EQ(Chip_GetPurpose(), 0);
    EXPECT_EQ(Chip_RawUpload(40), ZV_STATUS_UNKNOWN_MODEL);
    int32_t count = 77;
    // The count is set to 0 even though the call fails, so the 77 does not survive.
    EXPECT_EQ(Chip_RawDownload(-1, &count), ZV_STATUS_UNKNOWN_MODEL);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Send_Order(1), ZV_STATUS_UNKNOWN_MODEL);
    // Order 5 is refused as a bad order even without a model, while order 1 reaches the model
    // check.
    EXPECT_EQ(Send_Order(5), ZV_STATUS_BAD_ORDER);
    EXPECT_FALSE(GetRunning());
}

}  // namespace
}  // namespace zorvik
