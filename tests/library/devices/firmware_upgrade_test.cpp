#include "devices/firmware_upgrade.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "devices/downloader_device.h"
#include "devices/firmware_selection.h"
#include "foundation/crc.h"
#include "foundation/id8.h"
#include "library/chips/chip_installation.h"
#include "library/devices/firmware_fixture.h"

namespace zorvik {
namespace {

using test::ChipInstallation;
using test::firmwareRecord;
using test::firmwareWords;
using test::HostCallbacks;

constexpr uint8_t kHardware = 0xA3;  // identity byte 3 of the adapters below

std::string usbIdentity() {
    ID8 id{{0x81, 0x00, 0x00, kHardware, 0x11, 0x22, 0x33, 0x00}};
    id.bytes[7] = crc8OfId(id);
    return id8ToStr(id);
}

nlohmann::json adapterFor(uint8_t model) {
    if (model == ZV_MODEL_KWD) return {{"identity", usbIdentity()}, {"eeprom", "01"}};
    return {{"identity4", "A3 12 34 56"}, {"hardwareModel", model}, {"eeprom", "01"}};
}

// Version 1 and 2 of the adapter's hardware, another adapter's and a
// reader's firmware in one file.
std::vector<FirmwareRecord> mixedFile() {
    std::vector<FirmwareRecord> records = firmwareWords(kHardware, 1, 0x10, 3, 0x1111);
    for (const auto& r : firmwareWords(0xA5, 9, 0x10, 2)) records.push_back(r);
    for (const auto& r : firmwareWords(kHardware, 2, 0, 6, 0x2222)) records.push_back(r);
    for (const auto& r : firmwareWords(0x03, 4, 0, 2)) records.push_back(r);
    return records;
}

std::map<uint16_t, kwsim::ProgramWord> wordsOf(const std::vector<FirmwareRecord>& records, uint8_t version) {
    std::map<uint16_t, kwsim::ProgramWord> words;
    for (const FirmwareRecord& r : records) {
        if (r.model == kHardware && r.version == version && r.address != 0) words[r.address] = {kHardware, r.data};
    }
    return words;
}

class DownloaderUpgradeTest : public ::testing::TestWithParam<uint8_t> {
protected:
    ChipInstallation rig{GetParam(), {{"type", "DS1996"}}, adapterFor(GetParam())};
    test::FirmwareFiles files;
};

INSTANTIATE_TEST_SUITE_P(Models, DownloaderUpgradeTest, ::testing::Values(ZV_MODEL_KWE, ZV_MODEL_KWD),
                         [](const auto& info) { return info.param == ZV_MODEL_KWD ? "Usb" : "Serial"; });

TEST_P(DownloaderUpgradeTest, WritesTheNewestVersionOfItsHardwareAndThenItsVersion) {
    const auto records = mixedFile();
    const std::string path = files.write("downloader.vau", records);
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    ASSERT_EQ(rig.state->downloader.vFW, 1);

    ASSERT_EQ(firmwareUpgrade(*rig.state, path, kHardware, kNewestFirmware), ZV_OK) << rig.log();

    kwsim::AdapterFirmware& adapter = *rig.adapterFirmware();
    EXPECT_EQ(adapter.programWords(), wordsOf(records, 2));  // word 0 never written
    EXPECT_FALSE(adapter.programMode());
    EXPECT_EQ(adapter.eeprom()[0], 2);
    EXPECT_EQ(rig.state->downloader.vFW, 2);
    EXPECT_TRUE(rig.state->comm.Setuped);
    EXPECT_EQ(rig.state->comm.lock().counter(), 0);
    ASSERT_FALSE(HostCallbacks::progress.empty());
    EXPECT_EQ(HostCallbacks::progress.back(), 100.0);
}

TEST_P(DownloaderUpgradeTest, AnOlderVersionCanBeAskedFor) {
    const auto records = mixedFile();
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    ASSERT_EQ(firmwareUpgrade(*rig.state, files.write("old.vau", records), 0xAF, 1), ZV_OK) << rig.log();
    EXPECT_EQ(rig.adapterFirmware()->programWords(), wordsOf(records, 1));
    EXPECT_EQ(rig.adapterFirmware()->eeprom()[0], 1);
}

struct Refusal {
    const char* name;
    uint8_t status;
    uint8_t hardware;
    uint8_t version;
    std::function<std::string(test::FirmwareFiles&)> file;
};

class DownloaderUpgradeRefusalTest : public ::testing::TestWithParam<Refusal> {};

// Whatever is wrong with the file or the request is found before the
// adapter enters program mode: nothing is written, the version stays.
TEST_P(DownloaderUpgradeRefusalTest, NothingIsWritten) {
    const Refusal& c = GetParam();
    ChipInstallation rig(ZV_MODEL_KWD, {{"type", "DS1996"}}, adapterFor(ZV_MODEL_KWD));
    test::FirmwareFiles files;
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    EXPECT_EQ(firmwareUpgrade(*rig.state, c.file(files), c.hardware, c.version), c.status) << rig.log();
    kwsim::AdapterFirmware& adapter = *rig.adapterFirmware();
    EXPECT_TRUE(adapter.programWords().empty());
    EXPECT_FALSE(adapter.programMode());
    EXPECT_EQ(adapter.eeprom()[0], 1);
    EXPECT_EQ(rig.state->downloader.vFW, 1);
    EXPECT_EQ(rig.state->comm.lock().counter(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderUpgradeRefusalTest,
    ::testing::Values(
        Refusal{"WrongCrcAfterGoodRecords", ZV_STATUS_RECORD_CRC, kHardware, kNewestFirmware,
                [](test::FirmwareFiles& f) {
                    auto records = mixedFile();
                    records[7].crc ^= 0x01;  // a record of version 2, after others were selected
                    return f.write("crc.vau", records);
                }},
        Refusal{"NoRecordForTheVersion", ZV_STATUS_BAD_RECORD, kHardware, 7,
                [](test::FirmwareFiles& f) { return f.write("v7.vau", mixedFile()); }},
        Refusal{"NoRecordForTheHardware", ZV_STATUS_BAD_RECORD, kHardware, kNewestFirmware,
                [](test::FirmwareFiles& f) { return f.write("other.vau", firmwareWords(0xA5, 1, 1, 4)); }},
        Refusal{"MalformedRecord", ZV_STATUS_BAD_RECORD, kHardware, kNewestFirmware,
                [](test::FirmwareFiles& f) {
                    return f.writeText("bad.vau", test::firmwareText(mixedFile()) + "A30200000G121234\r\n");
                }},
        Refusal{"MissingFile", ZV_STATUS_FILE, kHardware, kNewestFirmware,
                [](test::FirmwareFiles&) { return std::string("/nonexistent/downloader.vau"); }},
        Refusal{"HardwareNotUpgradable", ZV_STATUS_UNKNOWN_READER, 0x42, kNewestFirmware,
                [](test::FirmwareFiles& f) { return f.write("any.vau", mixedFile()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloaderUpgradeFaultTest, AFailedWordStopsTheUpgradeWithTheVersionUnchanged) {
    const auto records = mixedFile();
    // The frame index of the third word sent, learnt from a clean run.
    uint32_t thirdWord = 0;
    {
        ChipInstallation clean(ZV_MODEL_KWD, {{"type", "DS1996"}}, adapterFor(ZV_MODEL_KWD));
        test::FirmwareFiles files;
        ASSERT_EQ(clean.open(), ZV_OK);
        ASSERT_EQ(firmwareUpgrade(*clean.state, files.write("a.vau", records), kHardware, kNewestFirmware), ZV_OK);
        const auto frames = clean.adapterFirmware()->frameLog().requests();
        int words = 0;
        for (uint32_t i = 0; i < frames.size() && words < 3; ++i) {
            if (frames[i].size() == 8 && frames[i][0] == kHardware && ++words == 3) thirdWord = i;
        }
        ASSERT_EQ(words, 3);
    }

    ChipInstallation rig(ZV_MODEL_KWD, {{"type", "DS1996"}}, adapterFor(ZV_MODEL_KWD));
    test::FirmwareFiles files;
    rig.adapterFirmware()->faults().add(kwsim::FaultRule::of(kwsim::FaultKind::Status, 1).atFrame(thirdWord));
    ASSERT_EQ(rig.open(), ZV_OK);
    EXPECT_NE(firmwareUpgrade(*rig.state, files.write("a.vau", records), kHardware, kNewestFirmware), ZV_OK);
    EXPECT_TRUE(rig.logged(ZV_STATUS_ADAPTER_REFUSED, "Downloader.SendCode")) << rig.log();

    const auto expected = wordsOf(records, 2);
    const std::map<uint16_t, kwsim::ProgramWord> firstTwo(expected.begin(), std::next(expected.begin(), 2));
    EXPECT_EQ(rig.adapterFirmware()->programWords(), firstTwo);
    EXPECT_TRUE(rig.adapterFirmware()->programMode());  // until the next power cut
    EXPECT_EQ(rig.adapterFirmware()->eeprom()[0], 1);
    EXPECT_EQ(rig.state->downloader.vFW, 1);
}

TEST(FirmwareInfoTest, ListsEveryHardwareWithItsVersions) {
    ChipInstallation rig(ZV_MODEL_KWD, {{"type", "DS1996"}});
    test::FirmwareFiles files;
    std::vector<FirmwareRecord> records = firmwareWords(0xA3, 2, 1, 2);
    for (const auto& r : firmwareWords(0x03, 5, 0, 3)) records.push_back(r);
    for (const auto& r : firmwareWords(0xA3, 1, 1, 2)) records.push_back(r);
    std::string listing;
    ASSERT_EQ(firmwareInfo(*rig.state, files.write("info.vau", records), listing), ZV_OK);
    EXPECT_EQ(listing, "03!05\r\nA3:01 A3!02\r\n");
    EXPECT_EQ(firmwareInfo(*rig.state, "/nonexistent.vau", listing), ZV_STATUS_FILE);
    EXPECT_TRUE(rig.logged(ZV_STATUS_FILE, "Stream"));
}

}  // namespace
}  // namespace zorvik
