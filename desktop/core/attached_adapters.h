#pragma once

#include "desktop/core/serial_ports.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace qvd {

class MTCommunication;

// A place an adapter may be attached to, named as the library takes it.
struct AdapterPlace {
    enum class Kind { SerialPort, Usb };
    Kind kind = Kind::SerialPort;
    // The port name to hand to the library: a device path or COMn for a
    // serial port; "usb:" and the serial number for a USB bridge (empty when
    // it has none: the library then finds it by its descriptions).
    QString port;
    QString stableName;  // serial port: its /dev/serial/by-id/ name
    QString usbId;       // USB: vendor:product
    QString description;
    QString serialNumber;
    QString unreadable;  // USB: why its strings could not be read
};

// What is attached, or on a simulated installation what it has.
struct AttachedAdapters {
    QList<AdapterPlace> places;
    QString usbProblem;  // why the USB bus could not be searched
    QString simulator;   // the simulated installation, empty on real hardware
    // Why a model cannot work here, empty when it can: serial models need a
    // serial port, the USB adapter a USB bus to search.
    QString unavailable(int model) const;
};

// On the simulated installation ZORVIK_SIMULATOR names, its adapters (see
// simulatedAdapters); otherwise the machine's serial ports and the FTDI
// bridges with the stock ids or those ZORVIK_USB_IDS adds. Nothing is opened
// but the bridges, to read their strings.
AttachedAdapters findAttachedAdapters(const SerialPortRoots& roots = {});

// The adapters of a simulated installation, from its scenario (a built-in
// name or a file): the serial adapter's port and the 1-Wire driver adapter's
// COMn, and the USB adapter with its description, serial number and id. A
// scenario that cannot be read has none; `usbProblem` then says why.
AttachedAdapters simulatedAdapters(const QString& scenario);

// What an adapter answers when asked, through the library's session.
struct AdapterAnswer {
    int model = 0;            // the model it was asked as
    std::uint8_t status = 0;  // 0 when it answered
    int hardwareModel = -1;   // its answer to the hardware model question, -1 none
    QString identity;         // its number, in the wide text form
    int firmware = -1;        // its firmware version, -1 when the model keeps none
};

// The models tried on a place: a serial port as the serial adapter (models 1
// and 5 answer alike, its hardware model tells which; asked as 5, which also
// reads the firmware version) and as the 1-Wire adapter (3); a USB bridge as
// model 7.
QList<int> modelsToProbe(const AdapterPlace& place);

// Opens a session with `model` on `port`, asks the adapter for its number,
// its hardware model and its firmware version, and closes it again; nothing
// is written to the adapter. The library's model and port are given back
// afterwards.
AdapterAnswer probeAdapter(MTCommunication& communication, int model, const QString& port);

}  // namespace qvd
