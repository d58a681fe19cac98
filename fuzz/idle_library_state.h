// The library state for fuzz targets: built once, on virtual time, with
// devices that are never reached, and reused for every input.
#pragma once

#include "foundation/library_state.h"
#include "platform/libftdi_driver.h"
#include "platform/onewire_driver.h"
#include "platform/platform.h"
#include "platform/posix_serial_port.h"

namespace zorvik::fuzz {

struct IdlePlatform {
    VirtualClock clock;
    PosixSerialPort serial;
    LibFtdiDriver ftdi{clock};
    AbsentOneWireDriver oneWire;
    Platform platform{clock, serial, ftdi, oneWire};
};

// Static storage: the event table alone is 7.5 MB.
inline LibraryState& idleLibraryState() {
    static IdlePlatform idle;
    static LibraryState state(idle.platform);
    return state;
}

}  // namespace zorvik::fuzz
