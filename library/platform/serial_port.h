// A serial port with the operations the serial adapter needs: line
// settings, the RTS and DTR lines that power the adapter, queue status,
// purge, write, read and the modem status lines. Every call answers whether
// it succeeded, like the system calls it stands for.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

struct SerialLineSettings {
    uint32_t baud = 9600;
    uint8_t dataBits = 8;
    uint8_t parity = 0;    // 0 none, 1 odd, 2 even
    uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
};

struct SerialStatus {
    uint32_t errors = 0;       // line errors since the last query
    bool txImmediate = false;  // a byte is still waiting to go out ahead of the queue
    uint32_t inQueue = 0;      // bytes received and not read
    uint32_t outQueue = 0;     // bytes written and not sent
};

enum class ModemLine { ClearRts, ClearDtr, SetRts, SetDtr };

// Modem status bits.
inline constexpr uint32_t kModemCts = 0x10;
inline constexpr uint32_t kModemDsr = 0x20;
inline constexpr uint32_t kModemRing = 0x40;
inline constexpr uint32_t kModemCarrier = 0x80;

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the port for exclusive reading and writing. "COMn" names the
    // n-th system port; a name starting with "/" is a device path.
    virtual bool open(const std::string& name) = 0;
    virtual bool getSettings(SerialLineSettings& settings) = 0;
    virtual bool setSettings(const SerialLineSettings& settings) = 0;
    virtual bool setModemLine(ModemLine line) = 0;
    // Reads and clears the error mask and reports the queues.
    virtual bool clearError(SerialStatus& status) = 0;
    virtual bool purge(bool receive, bool transmit) = 0;
    // Writes up to count bytes; written tells how many went.
    virtual bool write(const uint8_t* data, uint32_t count, uint32_t& written) = 0;
    // Reads up to count bytes of what has arrived; never waits for more.
    virtual bool read(uint8_t* data, uint32_t count, uint32_t& got) = 0;
    virtual bool modemStatus(uint32_t& lines) = 0;
    // Holds the transmit line low (a break) until called again with false.
    // A port that cannot send a break answers false.
    virtual bool setBreak(bool on) {
        (void)on;
        return false;
    }
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last failing call failed, in the system's words (for example
    // "open /dev/ttyS0: Permission denied"); empty when there is nothing to
    // add to the failure itself.
    virtual std::string lastError() const { return {}; }
};

}  // namespace zorvik
