#include "onewire/bus.h"

#include <algorithm>

namespace kwsim {

void Bus::attach(OneWireDevice& device) {
    if (attached(device)) return;
    device.powerUp();
    devices_.push_back(&device);
}

void Bus::detach(OneWireDevice& device) {
    std::erase(devices_, &device);
}

bool Bus::attached(const OneWireDevice& device) const {
    return std::find(devices_.begin(), devices_.end(), &device) != devices_.end();
}

void Bus::attachAt(OneWireDevice& device, uint64_t atMicros) { arrivals_.push_back({&device, atMicros}); }

void Bus::detachAt(OneWireDevice& device, uint64_t atMicros) { departures_.push_back({&device, atMicros}); }

bool Bus::reset() {
    // Arrivals first: a device that came and went since the last reset is gone.
    const uint64_t now = time_.nowMicros();
    std::erase_if(arrivals_, [&](const Arrival& arrival) {
        if (arrival.atMicros > now) return false;
        attach(*arrival.device);
        return true;
    });
    std::erase_if(departures_, [&](const Arrival& departure) {
        if (departure.atMicros > now) return false;
        detach(*departure.device);
        return true;
    });
    time_.spendMicros(kResetMicros);
    for (OneWireDevice* device : devices_) device->busReset();
    const bool presence = !devices_.empty();
    record({.kind = BusEvent::Kind::Reset, .line = static_cast<uint8_t>(presence)});
    return presence;
}

uint8_t Bus::touchBit(uint8_t bit) {
    time_.spendMicros(kSlotMicros);
    // Wired-AND: any device pulling low wins over the master's 1. Every
    // device drives before any samples, as within one real slot.
    uint8_t line = bit & 1;
    for (OneWireDevice* device : devices_) line &= device->drive();
    for (OneWireDevice* device : devices_) device->sample(line);
    return line;
}

uint8_t Bus::touchByte(uint8_t byte) {
    uint8_t line = 0;
    for (int bit = 0; bit < 8; ++bit) {
        line |= static_cast<uint8_t>(touchBit((byte >> bit) & 1) << bit);
    }
    record({.kind = BusEvent::Kind::Byte, .written = byte, .line = line});
    return line;
}

void Bus::programPulse() {
    time_.spendMicros(kProgramPulseMicros);
    for (OneWireDevice* device : devices_) device->programPulse();
    record({.kind = BusEvent::Kind::ProgramPulse});
}

void Bus::strongPullup(uint32_t ms) {
    time_.spendMillis(ms);
    for (OneWireDevice* device : devices_) device->strongPullup(ms);
    record({.kind = BusEvent::Kind::StrongPullup, .ms = ms});
}

void Bus::record(const BusEvent& event) {
    if (recording_) events_.push_back(event);
}

}  // namespace kwsim
