// The 1-Wire driver's session interface, as the 1-Wire driver adapter uses
// it: start and set up a session on a port, touch the bus (reset, byte,
// programming pulse) and walk the devices on it (first, next, ROM).
// Results follow the driver's conventions: 1 is success for setup, reset,
// pulse and search calls; a touched byte comes back as the byte read, a
// negative value on failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvik {

// The size of the search state the caller keeps for the driver.
inline constexpr size_t kOneWireSearchStateSize = 15360;

class OneWireDriver {
public:
    virtual ~OneWireDriver() = default;

    // A session handle above 0, or 0 / negative when no session can start.
    virtual int32_t startSession(int16_t portNumber, int16_t portType) = 0;
    // The same on a port named by its device path ("/dev/ttyUSB0"). A
    // driver that knows its ports only by number starts no session.
    virtual int32_t startSessionOnPath(const std::string& path) {
        (void)path;
        return 0;
    }
    virtual int16_t setup(int32_t session) = 0;
    virtual int16_t touchReset(int32_t session) = 0;
    virtual int16_t touchByte(int32_t session, int16_t byte) = 0;
    virtual int16_t programPulse(int32_t session) = 0;
    virtual int16_t first(int32_t session, std::span<uint8_t> searchState) = 0;
    virtual int16_t next(int32_t session, std::span<uint8_t> searchState) = 0;
    // Fills rom with the current device's ROM, one byte per word in wire
    // order, when rom[0] is 0 on entry.
    virtual int16_t rom(int32_t session, std::span<uint8_t> searchState, int16_t rom[8]) = 0;
    virtual int16_t endSession(int32_t session) = 0;
    // Why the last session could not start, in words for the user; empty
    // when the driver does not say.
    virtual std::string lastError() const { return {}; }
};

// The driver when none is installed: no session ever starts.
class AbsentOneWireDriver final : public OneWireDriver {
public:
    int32_t startSession(int16_t, int16_t) override { return 0; }
    int16_t setup(int32_t) override { return 0; }
    int16_t touchReset(int32_t) override { return 0; }
    int16_t touchByte(int32_t, int16_t) override { return -1; }
    int16_t programPulse(int32_t) override { return 0; }
    int16_t first(int32_t, std::span<uint8_t>) override { return 0; }
    int16_t next(int32_t, std::span<uint8_t>) override { return 0; }
    int16_t rom(int32_t, std::span<uint8_t>, int16_t*) override { return 0; }
    int16_t endSession(int32_t) override { return -1; }
};

}  // namespace zorvik
