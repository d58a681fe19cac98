// A 1-Wire bus master on a serial line, as the serial 1-Wire driver drives
// it: reset, a byte touched on the bus, the programming pulse, and one pass
// of the ROM search. Two kinds exist: the DS2480B line driver and the
// passive master whose time slots the UART itself makes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorvik {

// A ROM in wire order: family code, serial number least significant byte
// first, CRC8. Bit n of the ROM (0..63) is bit n % 8 of byte n / 8.
using OneWireRom = std::array<uint8_t, 8>;

struct SearchPass {
    enum class Outcome {
        Found,     // rom is the device that followed the path to its end
        NoDevice,  // no presence pulse, or no device answered the search
        Failed,    // the master did not answer, or the pass broke off
    };
    Outcome outcome = Outcome::Failed;
    OneWireRom rom{};
    // Bit n set: devices differed at ROM bit n and the path chose.
    OneWireRom conflicts{};
};

class SerialOneWireMaster {
public:
    // What reset() answers besides presence.
    static constexpr int16_t kNoPresence = 0;
    static constexpr int16_t kPresence = 1;
    static constexpr int16_t kNoAnswer = -1;

    virtual ~SerialOneWireMaster() = default;

    virtual std::string_view kind() const = 0;
    // Reset pulse: kPresence, kNoPresence (also a shorted bus) or kNoAnswer.
    virtual int16_t reset() = 0;
    // Eight time slots, least significant bit first; the byte the line
    // carried (0xFF reads), or kNoAnswer.
    virtual int16_t touchByte(uint8_t byte) = 0;
    // The 12 V programming pulse; false where the master has none.
    virtual bool programPulse() = 0;
    // Reset, Search ROM, then the 64 bit positions: at a bit where devices
    // differ the pass takes the path's bit, elsewhere the devices' bit.
    virtual SearchPass searchPass(const OneWireRom& path) = 0;
};

}  // namespace zorvik
