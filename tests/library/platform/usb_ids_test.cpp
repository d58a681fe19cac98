#include "platform/usb_ids.h"

#include <gtest/gtest.h>

namespace zorvik {
namespace {

TEST(UsbIdsTest, ReadsEntriesAndRefusesTheWholeListAtTheFirstMalformedOne) {
    const struct {
        const char* text;
        std::vector<UsbId> ids;
        const char* refused;  // the entry the error names, or nullptr
    } cases[] = {
        {"", {}, nullptr},
        {"  ", {}, nullptr},
        {"0403:6001", {{0x0403, 0x6001}}, nullptr},
        {"0403:6001,1234:ABCD", {{0x0403, 0x6001}, {0x1234, 0xABCD}}, nullptr},
        {" 403:1 , ffff:0 ", {{0x0403, 0x0001}, {0xFFFF, 0x0000}}, nullptr},
        {"0403", {}, "\"0403\""},
        {"0403:6001,", {}, "\"\""},
        {"0403:6001,12345:1", {}, "\"12345:1\""},
        {"0403:", {}, "\"0403:\""},
        {":6001", {}, "\":6001\""},
        {"04g3:6001", {}, "\"04g3:6001\""},
        {"0x403:6001", {}, "\"0x403:6001\""},
        {"-403:6001", {}, "\"-403:6001\""},
        {"0403:6001:1", {}, "\"0403:6001:1\""},
        {"0403;6001", {}, "\"0403;6001\""},
    };
    for (const auto& c : cases) {
        const UsbIdList list = parseUsbIds(c.text);
        EXPECT_EQ(list.ids, c.ids) << c.text;
        if (c.refused == nullptr) {
            EXPECT_EQ(list.error, "") << c.text;
        } else {
            EXPECT_TRUE(list.error.starts_with(std::string(c.refused) + " is not a USB id")) << c.text << ": " << list.error;
        }
    }
}

TEST(UsbIdsTest, WritesFourLowerCaseDigitsEachAndReadsThemBack) {
    EXPECT_EQ(usbIdText({0x0403, 0x6001}), "0403:6001");
    EXPECT_EQ(usbIdText({0x1234, 0xABCD}), "1234:abcd");
    EXPECT_EQ(usbIdText({0, 0xF}), "0000:000f");
    EXPECT_EQ(parseUsbIds(usbIdText({0xBEEF, 0x00A0})).ids, (std::vector<UsbId>{{0xBEEF, 0x00A0}}));
}

TEST(UsbIdsTest, SearchesTheStockIdsThenEachExtraOneOnce) {
    const std::vector<UsbId> extra{{0x1234, 0xABCD}, {0x0403, 0x6001}, {0x1234, 0xABCD}, {0x0403, 0x6002}};
    std::vector<UsbId> expected(kStockFtdiIds.begin(), kStockFtdiIds.end());
    expected.push_back({0x1234, 0xABCD});
    expected.push_back({0x0403, 0x6002});
    EXPECT_EQ(searchedUsbIds(extra), expected);
    EXPECT_EQ(searchedUsbIds({}), std::vector<UsbId>(kStockFtdiIds.begin(), kStockFtdiIds.end()));
}

TEST(UsbIdsTest, APortNameNamesAUsbAdapterBySerialNumberOnlyAfterThePrefix) {
    const struct {
        const char* port;
        const char* serial;
    } cases[] = {
        {"usb:FT1234AB", "FT1234AB"}, {"USB:ft1234ab", "ft1234ab"}, {"Usb: A B", " A B"},
        {"usb:", ""},                 {"usb", ""},                  {"COM5", ""},
        {"/dev/ttyUSB0", ""},         {"usbFT1234AB", ""},          {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(usbSerialOfPort(c.port), c.serial) << c.port;
}

}  // namespace
}  // namespace zorvik
