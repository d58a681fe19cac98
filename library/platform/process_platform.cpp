#include "platform/process_platform.h"

#include "platform/libftdi_driver.h"
#include "platform/posix_serial_port.h"

namespace zorvik {

namespace {

struct RealPlatform {
    RealClock clock;
    PosixSerialPort serial;
    LibFtdiDriver ftdi{clock};
    AbsentOneWireDriver oneWire;
    Platform platform{clock, serial, ftdi, oneWire};
};

}  // namespace

const Platform& processPlatform() {
    static RealPlatform real;
    return real.platform;
}

}  // namespace zorvik
