// A platform on virtual time whose devices are never reached: for tests of
// the library state that replace the transports themselves.
#pragma once

#include "platform/libftdi_driver.h"
#include "platform/platform.h"
#include "platform/posix_serial_port.h"

namespace zorvik::test {

struct IdlePlatform {
    VirtualClock clock;
    PosixSerialPort serial;
    LibFtdiDriver ftdi{clock};
    AbsentOneWireDriver oneWire;
    Platform platform{clock, serial, ftdi, oneWire};
};

}  // namespace zorvik::test
