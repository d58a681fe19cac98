// The serial 1-Wire driver of the real platform: on a POSIX terminal device
// of its own (not the serial adapters' port), with the system's error text
// in the reason a session could not start.
#pragma once

#include "platform/clock.h"
#include "platform/posix_serial_port.h"
#include "platform/serial_onewire_driver.h"

namespace zorvik {

class PosixOneWireDriver {
public:
    explicit PosixOneWireDriver(Clock& clock) : driver_(port_, clock, [this] { return port_.lastError(); }) {}
    PosixOneWireDriver(const PosixOneWireDriver&) = delete;
    PosixOneWireDriver& operator=(const PosixOneWireDriver&) = delete;

    OneWireDriver& driver() { return driver_; }

private:
    PosixSerialPort port_;
    SerialOneWireDriver driver_;
};

}  // namespace zorvik
