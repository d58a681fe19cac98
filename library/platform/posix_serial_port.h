// The serial port on a POSIX terminal device: termios for the line settings,
// the modem-control ioctls for RTS, DTR and the status lines, and a
// non-blocking descriptor so that reads and writes never wait.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace zorvik {

// The device path for a port name: "COMn" (any case, n >= 1) is
// /dev/ttyS<n-1>, a name starting with "/" is the path itself. Any other
// name maps to "".
std::string serialDevicePath(const std::string& name);

// Puts the settings into a terminal's control flags and speeds, leaving the
// rest of `line` as it is. False, with `line` untouched, for what termios
// cannot express: a rate it has no name for, data bits outside 5 to 8,
// parity other than none, odd or even, one and a half stop bits.
bool lineSettingsToTermios(const SerialLineSettings& settings, termios& line);
// False when the line runs at a speed that is no standard rate.
bool lineSettingsFromTermios(const termios& line, SerialLineSettings& settings);

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort() = default;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;
    ~PosixSerialPort() override;

    bool open(const std::string& name) override;
    bool getSettings(SerialLineSettings& settings) override;
    bool setSettings(const SerialLineSettings& settings) override;
    // Fails where the line has no modem control, as on a pseudo-terminal.
    bool setModemLine(ModemLine line) override;
    // Linux keeps no error mask and no transmit-immediate flag, so both
    // always read as clear; the queues come from FIONREAD and TIOCOUTQ.
    bool clearError(SerialStatus& status) override;
    bool purge(bool receive, bool transmit) override;
    // Writes what the kernel takes now; a full output buffer writes 0 bytes.
    bool write(const uint8_t* data, uint32_t count, uint32_t& written) override;
    bool read(uint8_t* data, uint32_t count, uint32_t& got) override;
    bool modemStatus(uint32_t& lines) override;
    bool setBreak(bool on) override;
    bool close() override;
    bool isOpen() const override { return fd_ >= 0; }

    // What the last failing call ran into, with the system's error text.
    std::string lastError() const override { return lastError_; }

private:
    bool fail(std::string_view what, int error);
    bool requireOpen(const char* what);

    int fd_ = -1;
    std::string lastError_;
};

}  // namespace zorvik
