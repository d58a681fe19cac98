#include "devices/downloader_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/crc.h"
#include "foundation/id8.h"
#include "library/chips/chip_installation.h"

namespace zorvik {
namespace {

using test::ChipInstallation;

const nlohmann::json kChip = {{"type", "DS1996"}};

struct IdentityCase {
    const char* name;
    uint8_t model;
    nlohmann::json adapter;
    const char* identity;  // as ID8ToStr shows it; the serial identity has its own test
    uint8_t firmwareVersion;
};

class GetNumberTest : public ::testing::TestWithParam<IdentityCase> {};

// The serial adapters build their identity from four answered bytes and a
// CRC8; the USB adapter answers all eight; the 1-Wire driver adapter is its
// own chip. Only models 5 and 7 keep a firmware version in their EEPROM.
TEST_P(GetNumberTest, IdentifiesTheAdapterAndReadsItsFirmwareVersion) {
    const IdentityCase& c = GetParam();
    ChipInstallation rig(c.model, kChip, c.adapter);
    ASSERT_EQ(startCommunication(*rig.state), ZV_OK) << rig.log();
    ASSERT_EQ(downloaderGetNumber(*rig.state), ZV_OK) << rig.log();
    if (*c.identity != '\0') {
        EXPECT_EQ(id8ToStr(rig.state->downloader.id), c.identity);
    }
    EXPECT_TRUE(id8CrcValid(rig.state->downloader.id));
    EXPECT_EQ(rig.state->downloader.vFW, c.firmwareVersion);
    EXPECT_EQ(rig.state->comm.lock().counter(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Models, GetNumberTest,
    ::testing::Values(
        IdentityCase{"Serial1", ZV_MODEL_KWA, {{"identity4", "00 12 A4 F1"}, {"hardwareModel", 1}, {"eeprom", "07"}},
                     "", 0},
        IdentityCase{"Serial5", ZV_MODEL_KWE, {{"identity4", "00 12 A4 F1"}, {"hardwareModel", 5}, {"eeprom", "07"}},
                     "", 7},
        IdentityCase{"Usb", ZV_MODEL_KWD, {{"identity", "8100000000C1D2EF"}, {"eeprom", "2A"}}, "8100000000C1D2EF",
                     0x2A},
        IdentityCase{"OneWireDriver", ZV_MODEL_KWC, {{"identity", "010000004B5743A1"}}, "010000004B5743A1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetNumberTest, SerialIdentityIsThreeZerosTheAnsweredBytesAndTheirCrc) {
    ChipInstallation rig(ZV_MODEL_KWA, kChip, {{"identity4", "00 12 A4 F1"}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    ID8 expected{{0x00, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x00}};
    expected.bytes[7] = crc8OfId(expected);
    EXPECT_EQ(id8ToStr(rig.state->downloader.id), id8ToStr(expected));
}

// Every device operation but the identification, as the exports call them.
struct DeviceOperation {
    const char* name;
    std::function<uint8_t(LibraryState&)> run;
};

std::vector<DeviceOperation> deviceOperations() {
    static uint8_t byte = 0;
    return {
        {"Downloader_GetHWModel", [](LibraryState& s) { return downloaderHardwareModel(s, byte); }},
        {"Downloader_ReadEEPROM", [](LibraryState& s) { return downloaderReadEeprom(s, 0, byte); }},
        {"Downloader_WriteEEPROM", [](LibraryState& s) { return downloaderWriteEeprom(s, 0, 1); }},
        {"Downloader_EnterProgramMode", [](LibraryState& s) { return downloaderEnterProgramMode(s); }},
        {"Downloader_SendCode", [](LibraryState& s) { return downloaderSendCode(s, 1, 0x10, 0x1234, true); }},
        {"Downloader_SetNumber", [](LibraryState& s) { return downloaderSetNumber(s, 1, 8, ID8{}); }},
    };
}

TEST(DownloaderDeviceTest, TheOneWireDriverAdapterOffersOnlyItsIdentity) {
    ChipInstallation rig(ZV_MODEL_KWC, kChip, {{"identity", "010000004B5743A1"}});
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    for (const DeviceOperation& operation : deviceOperations()) {
        EXPECT_EQ(operation.run(*rig.state), ZV_STATUS_NOT_ON_ADAPTER) << operation.name;
        EXPECT_TRUE(rig.logged(ZV_STATUS_NOT_ON_ADAPTER, operation.name)) << operation.name;
        EXPECT_EQ(rig.state->comm.lock().counter(), 0) << operation.name;
    }
}

TEST(DownloaderDeviceTest, AnUnknownModelGives210AndABusyLock211) {
    ChipInstallation rig(ZV_MODEL_KWD, kChip);
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();

    rig.state->comm.lock().canIRun();  // another operation is running
    EXPECT_EQ(downloaderGetNumber(*rig.state), ZV_STATUS_BUSY);
    for (const DeviceOperation& operation : deviceOperations())
        EXPECT_EQ(operation.run(*rig.state), ZV_STATUS_BUSY) << operation.name;
    rig.state->comm.lock().releaseRun();

    rig.state->downloader.model = 4;
    EXPECT_EQ(downloaderGetNumber(*rig.state), ZV_STATUS_UNKNOWN_MODEL);
    for (const DeviceOperation& operation : deviceOperations())
        EXPECT_EQ(operation.run(*rig.state), ZV_STATUS_UNKNOWN_MODEL) << operation.name;
    EXPECT_EQ(rig.state->comm.lock().counter(), 0);
}

TEST(DownloaderDeviceTest, WordsReachTheBootLoaderOnlyInProgramMode) {
    ChipInstallation rig(ZV_MODEL_KWD, kChip);
    ASSERT_EQ(rig.open(), ZV_OK) << rig.log();
    uint8_t model = 0;
    ASSERT_EQ(downloaderHardwareModel(*rig.state, model), ZV_OK) << rig.log();
    EXPECT_EQ(model, ZV_MODEL_KWD);

    ASSERT_EQ(downloaderEnterProgramMode(*rig.state), ZV_OK) << rig.log();
    ASSERT_EQ(downloaderSendCode(*rig.state, 0xA3, 0x0123, 0xBEEF, true), ZV_OK) << rig.log();
    const ID8 id{{0x81, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
    ASSERT_EQ(downloaderSetNumber(*rig.state, 0xA3, 8, id), ZV_OK) << rig.log();

    const auto& words = rig.adapterFirmware()->programWords();
    EXPECT_EQ(words.at(0x0123), (kwsim::ProgramWord{0xA3, 0xBEEF}));
    for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(words.at(0x07F8 + i).data, 0x3400 + id.bytes[i]) << i;

    // Closing and opening cuts the power: the adapter speaks its command
    // language again.
    ASSERT_EQ(downloaderReopen(*rig.state), ZV_OK) << rig.log();
    EXPECT_FALSE(rig.adapterFirmware()->programMode());
    EXPECT_EQ(downloaderGetNumber(*rig.state), ZV_OK) << rig.log();
}

}  // namespace
}  // namespace zorvik
