// The passive serial 1-Wire master (DS9097-style): the UART's transmit and
// receive lines meet on the bus, so every byte written is read back as the
// line carried it, and the UART's own timing makes the bus timing. At 9600
// baud 0xF0 holds the line low for 520 us, a reset; a presence pulse then
// pulls some of the upper bits low, so the echo differs from 0xF0. At
// 115 200 baud one byte is one time slot: 0xFF pulls the line low for the
// start bit only (writes a 1 and reads; a device sending a 0 holds the line
// low into the data bits, so the echo is no longer 0xFF), 0x00 holds it low
// for 78 us (writes a 0). It has no programming voltage.
#pragma once

#include <cstdint>

#include "platform/serial_exchange.h"
#include "platform/serial_onewire_master.h"

namespace zorvik {

class PassiveUartMaster final : public SerialOneWireMaster {
public:
    static constexpr uint32_t kResetBaud = 9600;
    static constexpr uint32_t kSlotBaud = 115200;
    static constexpr uint8_t kResetByte = 0xF0;
    static constexpr uint8_t kReadSlot = 0xFF;
    static constexpr uint8_t kZeroSlot = 0x00;
    static constexpr uint32_t kEchoMs = 50;

    explicit PassiveUartMaster(SerialExchange& line) : line_(line) {}

    // A reset whose echo comes back: true when something echoes.
    bool detect();

    std::string_view kind() const override { return "passive"; }
    int16_t reset() override;
    int16_t touchByte(uint8_t byte) override;
    bool programPulse() override { return false; }
    SearchPass searchPass(const OneWireRom& path) override;

private:
    // Slots for the low bits of `bits`, count of them, least significant
    // first; the bits the line carried, or -1.
    int32_t touchSlots(uint32_t bits, int count);

    SerialExchange& line_;
};

}  // namespace zorvik
