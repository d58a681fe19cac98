// The serial port list on folders standing in for /dev, /dev/serial/by-id
// and /sys/class/tty.
#include "desktop/core/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvd {
namespace {

class SerialPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"dev", "by-id", "sys"}) ASSERT_TRUE(QDir(root.path()).mkdir(folder));
        roots = {path("dev"), path("by-id"), path("sys")};
    }

    QString path(const QString& name) const { return root.filePath(name); }
    void device(const QString& name) {
        QFile node(path("dev/" + name));
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }
    void uartType(const QString& name, const QByteArray& type) {
        ASSERT_TRUE(QDir(path("sys")).mkdir(name));
        QFile file(path("sys/" + name + "/type"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(type);
    }
    void stableName(const QString& name, const QString& target) {
        ASSERT_TRUE(QFile::link(target, path("by-id/" + name)));
    }
    QStringList listed() const {
        QStringList lines;
        for (const SerialPortEntry& port : listSerialPorts(roots))
            lines << QDir(root.path()).relativeFilePath(port.path) + u'|' +
                         (port.stableName.isEmpty() ? QString() : QDir(root.path()).relativeFilePath(port.stableName));
        return lines;
    }

    QTemporaryDir root;
    SerialPortRoots roots;
};

TEST_F(SerialPortsTest, ListsUsbPortsAndRealUartsWithTheirStableNamesInNumberOrder) {
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "tty0", "ttyUSBx", "null"})
        device(name);
    uartType("ttyS0", "4\n");
    uartType("ttyS1", "0\n");  // a port number with no UART behind it
    // ttyS2 has no serial core attributes: nothing says a UART is there.
    // udev's links are relative ("../../ttyUSB0"); these lead the same way.
    stableName("usb-FTDI_FT232R_USB_UART_A10K2Q9B-if00-port0", "../dev/ttyUSB2");
    stableName("usb-Silicon_Labs_CP2102_0001-if00-port0", path("dev/ttyACM0"));
    stableName("usb-gone-if00-port0", "../dev/ttyUSB7");  // dangling: the device left
    EXPECT_EQ(listed(), (QStringList{"dev/ttyACM0|by-id/usb-Silicon_Labs_CP2102_0001-if00-port0",
                                     "dev/ttyS0|",
                                     "dev/ttyUSB2|by-id/usb-FTDI_FT232R_USB_UART_A10K2Q9B-if00-port0",
                                     "dev/ttyUSB10|"}));
}

TEST_F(SerialPortsTest, AStableNameLeadingToAnotherKindOfNodeIsListedToo) {
    device("ttyXRUSB0");
    stableName("usb-Exar_XR21V1410-if00", "../dev/ttyXRUSB0");
    EXPECT_EQ(listed(), QStringList{"dev/ttyXRUSB0|by-id/usb-Exar_XR21V1410-if00"});
}

TEST_F(SerialPortsTest, NoFoldersNoPorts) {
    roots = {path("none"), path("none/by-id"), path("none/sys")};
    EXPECT_TRUE(listSerialPorts(roots).isEmpty());
}

}  // namespace
}  // namespace qvd
