#pragma once

#include <QList>
#include <QString>

namespace qvd {

// Where the system shows its serial ports. Tests stand in folders of their
// own for each.
struct SerialPortRoots {
    QString devices = QStringLiteral("/dev");
    // udev's stable names: a link per USB serial device, named after the
    // device's vendor, product and serial number, to its /dev/tty* node.
    QString byId = QStringLiteral("/dev/serial/by-id");
    // The serial core's attributes; "type" is 0 (PORT_UNKNOWN) for a port
    // number behind which no UART answered.
    QString sysTty = QStringLiteral("/sys/class/tty");
};

struct SerialPortEntry {
    QString path;        // the device node, e.g. /dev/ttyUSB0
    QString stableName;  // its /dev/serial/by-id/ name, empty when none links to it
};

// The serial ports present: USB serial (ttyUSB*, ttyACM*), on-board UARTs
// (ttyS*) only where a UART is really there, and whatever a stable name
// links to. Sorted by kind, then number (ttyS2 before ttyS10). Nothing is
// opened.
QList<SerialPortEntry> listSerialPorts(const SerialPortRoots& roots = {});

}  // namespace qvd
