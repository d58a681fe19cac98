#include "desktop/core/usb_ids_setting.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace qvd {
namespace {

// The environment variable the library reads, set apart for each case.
TEST(UsbIdsSettingTest, AValidListReachesTheLibraryAMalformedOneIsRefusedAndNamed) {
    const struct {
        const char* value;
        const char* before;  // what the environment held
        const char* after;
        const char* refused;  // a part of the message, or nullptr
    } cases[] = {
        {"0403:6001,1234:ABCD", "", "0403:6001,1234:abcd", nullptr},
        {" 1234:abcd ", "0403:6015", "1234:abcd", nullptr},
        {"", "0403:6015", "0403:6015", nullptr},
        {"1234", "0403:6015", "0403:6015", "\"1234\" is not a USB id"},
        {"1234:abcd,xyz", "", "", "\"xyz\" is not a USB id"},
    };
    for (const auto& c : cases) {
        qputenv("ZORVIK_USB_IDS", c.before);
        const QString problem = applyUsbIdsSetting(QString::fromLatin1(c.value));
        EXPECT_EQ(qgetenv("ZORVIK_USB_IDS"), QByteArray(c.after)) << c.value;
        if (c.refused == nullptr) {
            EXPECT_TRUE(problem.isEmpty()) << c.value << ": " << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.contains(QLatin1String("UsbIds"))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QLatin1String(c.refused))) << problem.toStdString();
        }
    }
    qunsetenv("ZORVIK_USB_IDS");
}

}  // namespace
}  // namespace qvd
