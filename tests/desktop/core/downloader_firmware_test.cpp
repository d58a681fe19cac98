#include "desktop/core/downloader_firmware.h"

#include "zorvik.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

// The key the upgrade file's list is searched for, by adapter model and the
// version byte the adapter reports.
TEST(DownloaderFirmwareTest, TheVersionKeyNamesTheHardwareAndTheVersion) {
    const struct {
        int model;
        std::uint8_t version;
        const char* key;  // null: the adapter has no downloader firmware
    } cases[] = {
        {ZV_MODEL_KWD, 0x1A, "D1!1A"}, {ZV_MODEL_KWE, 0x05, "E1!05"}, {ZV_MODEL_KWD, 0xFF, "D1!FF"},
        {ZV_MODEL_KWA, 0x1A, nullptr}, {ZV_MODEL_KWC, 0x1A, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> code = downloaderHardwareCode(c.model);
        ASSERT_EQ(code.has_value(), c.key != nullptr) << c.model;
        if (code) {
            EXPECT_EQ(firmwareVersionKey(*code, c.version).toStdString(), c.key) << c.model;
        }
    }
}

TEST(DownloaderFirmwareTest, TheUpToDateMessageEndsWithTheVersion) {
    EXPECT_EQ(latestFirmwareMessage(firmwareVersionText(0x1A)).toStdString(),
              "You have the latest version of adapter firmware (version 1A)");
}

}  // namespace
}  // namespace qvd
