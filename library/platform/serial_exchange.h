// The serial line under a serial 1-Wire master, as the master's code uses
// it: the line speed, bytes out, and answers awaited for a while on the
// platform clock. The port never waits by itself, so waiting is polling
// with the clock's sleep, and virtual time moves through the same sleeps.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zorvik {

class SerialExchange {
public:
    SerialExchange(SerialPort& port, Clock& clock) : port_(port), clock_(clock) {}

    // The port was opened anew, at whatever line setting it has.
    void lineOpened() { baud_ = 0; }
    // 8 data bits, no parity, one stop bit at baud.
    bool setBaud(uint32_t baud);
    uint32_t baud() const { return baud_; }
    // Writes every byte, waiting while the port's output buffer is full.
    bool send(std::span<const uint8_t> bytes);
    // Waits until out.size() bytes have come or timeoutMs has passed.
    bool receive(std::span<uint8_t> out, uint32_t timeoutMs);
    // send, then receive the answer.
    bool exchange(std::span<const uint8_t> bytes, std::span<uint8_t> answer, uint32_t timeoutMs);
    // Drops what has arrived and what is still waiting to go out.
    void purge();
    // Holds a break for ms, then waits ms for the line to settle.
    void sendBreak(uint32_t ms);
    void sleep(uint32_t ms) { clock_.sleep(ms); }

private:
    SerialPort& port_;
    Clock& clock_;
    uint32_t baud_ = 0;
};

}  // namespace zorvik
