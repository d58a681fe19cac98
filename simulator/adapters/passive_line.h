// A passive serial 1-Wire master on the simulated bus: the UART's transmit
// and receive lines both sit on the 1-Wire line, so the host reads back
// every byte as the line carried it, and the byte's own frame is the bus
// timing. The frame (start bit, eight data bits least significant first,
// stop bit, each 1/baud long) is cut into its low stretches:
//
// - low for 480 us or more: a reset; devices answer with a presence pulse
//   from 30 to 150 us after the line is let go,
// - low for less than 15 us: a slot that writes a 1 and reads; a device
//   sending a 0 holds the line low for 45 us from the slot's start,
// - anything between: a slot that writes a 0;
//
// a stretch that begins within 60 us of the last slot's start belongs to
// that slot. The echo samples each bit in its middle: the UART's own level,
// pulled low where a device pulls. A stop bit pulled low is a framing error,
// which the host's UART reads as 0x00.
//
// So at 9600 baud 0xF0 echoes 0xE0 when a device answers and 0xF0 when none
// does; at 115 200 baud 0xFF echoes 0xFF for a 1 read and 0xF0 for a 0, and
// 0x00 echoes 0x00. Other bytes and other rates make other, real, slots.
#pragma once

#include <cstdint>

#include "adapters/serial_master_port.h"
#include "onewire/bus.h"

namespace kwsim {

class PassiveLine final : public SerialMaster {
public:
    static constexpr double kResetLowMicros = 480;
    static constexpr double kReadSlotLowMicros = 15;
    static constexpr double kSlotMicros = 60;
    static constexpr double kPresenceFromMicros = 30;
    static constexpr double kPresenceToMicros = 150;
    static constexpr double kReadZeroMicros = 45;

    explicit PassiveLine(Bus& bus) : bus_(bus) {}

    void hostByte(uint8_t byte, const zorvik::SerialLineSettings& settings, HostLine& line) override;
    // A break holds the line low far longer than a reset: the devices reset
    // and the host's UART reads a 0x00.
    void hostBreak(HostLine& line) override;

private:
    Bus& bus_;
};

}  // namespace kwsim
