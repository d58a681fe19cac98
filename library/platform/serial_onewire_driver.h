// The 1-Wire driver's session interface over a serial 1-Wire master on a
// serial port: the driver the 1-Wire driver adapter uses on Linux. Starting
// a session opens the port and finds out which master sits on it, a
// DS2480B line driver or a passive UART-timed master; a port on which
// neither answers starts no session, and lastError() says why. One session
// at a time, on the port the session opened.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/ds2480b_master.h"
#include "platform/onewire_driver.h"
#include "platform/passive_uart_master.h"
#include "platform/serial_exchange.h"
#include "platform/serial_port.h"

namespace zorvik {

class SerialOneWireDriver final : public OneWireDriver {
public:
    // The only port type: a serial port.
    static constexpr int16_t kSerialPortType = 1;
    // Result of a call with a session handle that is not the open one.
    static constexpr int16_t kInvalid = -1;

    // What the port has to say about its last failure (the system's error
    // text), for the reason a session could not start.
    using PortError = std::function<std::string()>;

    SerialOneWireDriver(SerialPort& port, Clock& clock, PortError portError = {});
    ~SerialOneWireDriver() override;
    SerialOneWireDriver(const SerialOneWireDriver&) = delete;
    SerialOneWireDriver& operator=(const SerialOneWireDriver&) = delete;

    // On port COM<portNumber>.
    int32_t startSession(int16_t portNumber, int16_t portType) override;
    int32_t startSessionOnPath(const std::string& path) override;
    int16_t setup(int32_t session) override;
    int16_t touchReset(int32_t session) override;
    int16_t touchByte(int32_t session, int16_t byte) override;
    int16_t programPulse(int32_t session) override;
    int16_t first(int32_t session, std::span<uint8_t> searchState) override;
    int16_t next(int32_t session, std::span<uint8_t> searchState) override;
    // Reads the ROM only (rom[0] == 0 on entry).
    int16_t rom(int32_t session, std::span<uint8_t> searchState, int16_t rom[8]) override;
    int16_t endSession(int32_t session) override;
    std::string lastError() const override { return lastError_; }

    // The master the open session talks to ("DS2480B", "passive"), or "".
    std::string_view masterKind() const;

private:
    int32_t open(const std::string& portName);
    int32_t refuse(std::string reason);
    int16_t refused(int16_t answer);
    // The master of the open session, or null when session is not it.
    SerialOneWireMaster* master(int32_t session);

    SerialPort& port_;
    PortError portError_;
    SerialExchange line_;
    Ds2480bMaster ds2480b_{line_};
    PassiveUartMaster passive_{line_};
    SerialOneWireMaster* master_ = nullptr;
    int32_t session_ = 0;
    int32_t lastHandle_ = 0;
    std::string lastError_;
};

}  // namespace zorvik
