// What stands in for the operating system's devices: the clock, the serial
// port, the USB bridge driver and the 1-Wire driver. The library runs on the
// real ones unless a simulator is selected.
#pragma once

#include "platform/clock.h"
#include "platform/ftdi.h"
#include "platform/onewire_driver.h"
#include "platform/serial_port.h"

namespace zorvik {

struct Platform {
    Clock& clock;
    SerialPort& serial;
    FtdiDriver& ftdi;
    OneWireDriver& oneWire;
};

}  // namespace zorvik
