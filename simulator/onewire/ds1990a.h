// DS1990A: a serial number and nothing else. It answers the ROM commands;
// once selected, every slot reads FFh.
#pragma once

#include <cstdint>

#include "onewire/device.h"

namespace kwsim {

class Ds1990a : public OneWireDevice {
public:
    static constexpr uint8_t kFamily = 0x01;

    explicit Ds1990a(uint64_t serial48);
    // Any ROM, a broken CRC included.
    explicit Ds1990a(const Rom& rom) : OneWireDevice(rom) {}
};

}  // namespace kwsim
