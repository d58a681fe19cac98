#include "devices/g3_upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/firmware_selection.h"
#include "devices/firmware_upgrade.h"
#include "library/devices/firmware_fixture.h"
#include "library/devices/g3_installation.h"

namespace zorvik {
namespace {

using test::firmwareRecord;
using test::firmwareWords;
using test::G3Installation;

constexpr uint8_t kG3 = 3;

std::vector<FirmwareRecord> operator+(std::vector<FirmwareRecord> a, const std::vector<FirmwareRecord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class G3UpgradeTest : public ::testing::Test {
protected:
    G3UpgradeTest() { EXPECT_EQ(rig.open(), ZV_OK); }

    std::vector<uint8_t> bank0() const {
        const auto bank = const_cast<G3Installation&>(rig).reader().bank(0);
        return {bank.begin(), bank.end()};
    }

    G3Installation rig{nlohmann::json{{"firmware", 2}, {"events", {{"touches", 300}}}}};
    test::FirmwareFiles files;
};

// Eleven words from 10h: three writes of four words, the last one filled
// with erased words; version 130 is not taken as the newest.
TEST_F(G3UpgradeTest, WritesTheImageFromAddressZeroReadsItBackAndStartsTheUpgrade) {
    const auto records = firmwareWords(kG3, 4, 0x10, 5) + firmwareWords(kG3, 5, 0x10, 11, 0xC3C3) +
                         firmwareWords(0xA3, 9, 0, 4) + firmwareWords(kG3, 130, 0, 20);
    const std::vector<uint8_t> before = bank0();

    ASSERT_EQ(firmwareUpgrade(*rig.state, files.write("reader.vup", records), kG3, kNewestFirmware), ZV_OK)
        << rig.state->runtime.log().full();

    const std::vector<uint8_t> after = bank0();
    for (size_t k = 0; k < 11; ++k) {
        const auto word = static_cast<uint16_t>((0x10 + k) ^ 0xC3C3);
        EXPECT_EQ(after[2 * k], word >> 8) << k;
        EXPECT_EQ(after[2 * k + 1], word & 0xFF) << k;
    }
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 22, after.begin() + 24), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_TRUE(std::equal(after.begin() + 24, after.end(), before.begin() + 24));
    EXPECT_TRUE(rig.reader().upgradeStarted());
    EXPECT_EQ(rig.state->comm.lock().counter(), 0);
}

TEST_F(G3UpgradeTest, TheStartFrameCarriesTheGuardInPlaceOfItsChecksum) {
    const std::array<uint8_t, 10> random{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const G3Request frame = g3StartUpgradeFrame(random);
    EXPECT_EQ(frame[2], 0x81);
    EXPECT_TRUE(std::equal(random.begin(), random.end(), frame.begin() + 3));
    uint8_t sum = 0;
    for (size_t i = 2; i <= 12; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    const G3UpgradeGuard& guard = g3UpgradeGuard();
    EXPECT_EQ(frame[13], static_cast<uint8_t>(0x100 - sum + guard.offset));
    EXPECT_EQ(frame[14], guard.marker);
}

struct ImageRefusal {
    const char* name;
    std::vector<FirmwareRecord> records;
};

class G3ImageRefusalTest : public G3UpgradeTest, public ::testing::WithParamInterface<ImageRefusal> {};

// An image that cannot be written whole is refused before the reader's
// memory is touched.
TEST_P(G3ImageRefusalTest, NothingIsWritten) {
    const std::vector<uint8_t> before = bank0();
    EXPECT_EQ(firmwareUpgrade(*rig.state, files.write("bad.vup", GetParam().records), kG3, kNewestFirmware),
              ZV_STATUS_BAD_RECORD);
    EXPECT_EQ(bank0(), before);
    EXPECT_FALSE(rig.reader().upgradeStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, G3ImageRefusalTest,
    ::testing::Values(
        ImageRefusal{"MissingWord", firmwareWords(kG3, 5, 0x10, 4) + firmwareWords(kG3, 5, 0x15, 4)},
        ImageRefusal{"AddressBeyondTheImage", firmwareWords(kG3, 5, 0x0FFE, 2) + firmwareWords(kG3, 5, 0x1000, 1)},
        ImageRefusal{"LongerThanTheReadBack", firmwareWords(kG3, 5, 0, kG3ImageMostWords + 1)},
        ImageRefusal{"OnlyVersionsAbove127", firmwareWords(kG3, 200, 0, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(G3UpgradeTest, TheLongestImageFillsTheReadBackExactly) {
    const auto records = firmwareWords(kG3, 5, 0x100, kG3ImageMostWords);
    ASSERT_EQ(firmwareUpgrade(*rig.state, files.write("long.vup", records), kG3, 5), ZV_OK)
        << rig.state->runtime.log().full();
    const std::vector<uint8_t> after = bank0();
    const auto last = static_cast<uint16_t>((0x100 + kG3ImageMostWords - 1) ^ 0x5A5A);
    EXPECT_EQ(after[2 * kG3ImageMostWords - 2], last >> 8);
    EXPECT_EQ(after[2 * kG3ImageMostWords - 1], last & 0xFF);
    EXPECT_TRUE(rig.reader().upgradeStarted());
}

TEST_F(G3UpgradeTest, AWriteTheReaderDidNotKeepGives241AndNoStart) {
    rig.firmware().faults().add(kwsim::FaultRule::of(kwsim::FaultKind::LostWrite).onReaderCommand(0x80));
    const auto records = firmwareWords(kG3, 5, 0, 8);
    EXPECT_EQ(firmwareUpgrade(*rig.state, files.write("r.vup", records), kG3, 5), ZV_STATUS_IMAGE_DIFFERS);
    EXPECT_TRUE(rig.logged(ZV_STATUS_IMAGE_DIFFERS, "KWU.G3_ReadEEPROM.Compare"));
    EXPECT_FALSE(rig.reader().upgradeStarted());
}

TEST(G3UpgradeAdapterTest, OnlyTheUsbAdapterRelaysToAReader) {
    G3Installation rig{nlohmann::json{{"firmware", 2}}};
    test::FirmwareFiles files;
    rig.state->downloader.model = ZV_MODEL_KWA;
    EXPECT_EQ(firmwareUpgrade(*rig.state, files.write("r.vup", firmwareWords(kG3, 5, 0, 4)), kG3, 5),
              ZV_STATUS_NOT_ON_ADAPTER);
}

}  // namespace
}  // namespace zorvik
