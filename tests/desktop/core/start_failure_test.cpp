#include "desktop/core/start_failure.h"

#include <gtest/gtest.h>

namespace qvd {
namespace {

// The library's log line of a failed start, as a user reads it: the cause
// with what to do about it where the system's reason names a known one, then
// that reason; an unknown reason stands alone, as the system worded it.
TEST(StartFailureExplanation, NamesTheCauseWithItsFixAndTheSystemsReason) {
    const QString dialout = QStringLiteral("Permission denied — add the user to the group dialout");
    const QString udev = QStringLiteral("the USB adapter is not accessible — install the udev rule");
    const QString busy = QStringLiteral("the device is busy — another program holds it");
    const QString absent = QStringLiteral("no such device");
    const QString claim = QStringLiteral(
        "ftdi_usb_open_dev: unable to claim usb device. Make sure the default FTDI driver is not in use");
    const struct {
        QString logged;
        QStringList shown;
    } cases[] = {
        {"KWA.InitCommunication (open /dev/ttyS0: Permission denied): 164 the port could not be opened",
         {dialout, "open /dev/ttyS0: Permission denied"}},
        {"KWA.InitCommunication (open /dev/ttyUSB0: Operation not permitted): 164 the port could not be opened",
         {dialout, "open /dev/ttyUSB0: Operation not permitted"}},
        {"FT_OpenEx (ftdi_usb_get_strings: libusb_open() failed: Access denied (insufficient permissions)): 3 USB "
         "driver failure",
         {udev, "ftdi_usb_get_strings: libusb_open() failed: Access denied (insufficient permissions)"}},
        {"FT_OpenEx (ftdi_usb_open_dev: inappropriate permissions on device!): 3 USB driver failure",
         {udev, "ftdi_usb_open_dev: inappropriate permissions on device!"}},
        {"FT_OpenEx (ftdi_usb_open_dev: usb_open() failed): 3 USB driver failure",
         {udev, "ftdi_usb_open_dev: usb_open() failed"}},
        {"KWA.InitCommunication (open /dev/ttyS0: Device or resource busy): 164 the port could not be opened",
         {busy, "open /dev/ttyS0: Device or resource busy"}},
        {"KWA.InitCommunication (open /dev/pts/3: in use by another program (flock): Device or resource busy): 164 "
         "the port could not be opened",
         {busy, "open /dev/pts/3: in use by another program (flock): Device or resource busy"}},
        {"FT_OpenEx (" + claim + "): 2 USB driver failure", {busy, claim}},
        {"FT_OpenEx (ftdi_usb_open_dev: libusb_open() failed: Resource busy): 3 USB driver failure",
         {busy, "ftdi_usb_open_dev: libusb_open() failed: Resource busy"}},
        {"KWA.InitCommunication (open /dev/ttyS9: No such file or directory): 164 the port could not be opened",
         {absent, "open /dev/ttyS9: No such file or directory"}},
        {"KWA.InitCommunication (open /dev/ttyS1: No such device or address): 164 the port could not be opened",
         {absent, "open /dev/ttyS1: No such device or address"}},
        {"KWA.InitCommunication (open /dev/ttyUSB0: No such device): 164 the port could not be opened",
         {absent, "open /dev/ttyUSB0: No such device"}},
        {"FT_OpenEx (ftdi_usb_open_dev: libusb_open() failed: No such device (it may have been disconnected)): 3 "
         "USB driver failure",
         {absent, "ftdi_usb_open_dev: libusb_open() failed: No such device (it may have been disconnected)"}},
        {"FT_Write (no USB adapter is open): 1 USB driver failure", {absent, "no USB adapter is open"}},
        {"FT_OpenEx (openEx: no device named \"KWD00003\"): 2 USB driver failure",
         {absent, "openEx: no device named \"KWD00003\""}},
        // Unknown reasons, and lines that give none, are shown as they are.
        {"KWA.InitCommunication (open /dev/ttyS0: Input/output error): 164 the port could not be opened",
         {"open /dev/ttyS0: Input/output error"}},
        {"KWA.Wait: 171 the answer was incomplete after 1000 ms",
         {"KWA.Wait: 171 the answer was incomplete after 1000 ms"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(startFailureExplanation(c.logged), c.shown) << c.logged.toStdString();
}

}  // namespace
}  // namespace qvd
