// A device on the simulated 1-Wire bus. The base class is the ROM layer
// every 1-Wire device shares (read, match, skip, search and resume ROM, at
// bit level); a chip model adds its memory functions on top, byte by byte.
#pragma once

#include <array>
#include <cstdint>

namespace kwsim {

// A ROM in wire order: family code, serial number least significant byte
// first, CRC8.
using Rom = std::array<uint8_t, 8>;

class OneWireDevice {
public:
    explicit OneWireDevice(const Rom& rom) : rom_(rom) {}
    virtual ~OneWireDevice() = default;
    OneWireDevice(const OneWireDevice&) = delete;
    OneWireDevice& operator=(const OneWireDevice&) = delete;

    const Rom& rom() const { return rom_; }

    // Bus events, called by the bus for every attached device.
    // A reset pulse: the device answers with presence and waits for a ROM
    // command.
    void busReset();
    // The bit the device drives in the next time slot (1 = leaves the line
    // alone).
    uint8_t drive();
    // The line's value at the end of that slot (the AND of everything
    // driven, master included).
    void sample(uint8_t line);
    // A programming pulse (EPROM chips program the pending byte).
    virtual void programPulse() {}
    // The bus held on strong pull-up for ms after the last byte.
    virtual void strongPullup(uint32_t ms) { (void)ms; }

    // Whether the device is selected for function commands.
    bool selected() const { return phase_ == Phase::Function; }

    // The device was touched to the bus after being away from it (the bus
    // calls this on attach): it had no power, so it waits for a reset and
    // its volatile state is gone.
    void powerUp();

protected:
    // Function layer, byte by byte once the device is selected: the byte it
    // drives next (0xFF = silent), asked before the byte's first slot...
    virtual uint8_t functionOut() { return 0xFF; }
    // ...and the byte on the line after its eighth slot.
    virtual void functionIn(uint8_t line) { (void)line; }
    // A reset ends whatever function was running.
    virtual void functionReset() {}
    // Power came back after the device was away from the bus.
    virtual void functionPowerUp() {}

    // The slots of a function byte that a reset cut short (bits 0..bits-1 of
    // value arrived), for functionReset(); bits is 0 when the reset came
    // between bytes.
    struct CutByte {
        int bits = 0;
        uint8_t value = 0;
    };
    const CutByte& cutByte() const { return cutByte_; }

private:
    enum class Phase { RomCommand, ReadRom, MatchRom, SearchRom, Function, Idle };

    void beginFunctionByte();
    void followRomBit(uint8_t line);
    void enterFunction();
    void goIdle();
    uint8_t romBit(int index) const;

    Rom rom_;
    Phase phase_ = Phase::Idle;
    bool wasSelected_ = false;  // for resume
    int bit_ = 0;               // bit position within the current phase
    uint8_t shiftIn_ = 0;
    uint8_t outByte_ = 0xFF;
    int searchStep_ = 0;        // 0: send bit, 1: send complement, 2: read master's choice
    bool outFetched_ = false;   // functionOut() already asked for the current byte
    CutByte cutByte_;
};

}  // namespace kwsim
