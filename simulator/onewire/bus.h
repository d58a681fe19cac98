// The simulated 1-Wire bus: a master's view of reset, time slots, bytes,
// programming pulses and strong pull-up, over whatever devices are
// attached. Every action costs its standard-speed duration on SimTime.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "onewire/device.h"
#include "sim_time.h"

namespace kwsim {

// One thing that happened on the bus, for tests that check the wire.
struct BusEvent {
    enum class Kind { Reset, Byte, ProgramPulse, StrongPullup };
    Kind kind;
    uint8_t written = 0;  // Byte: what the master wrote
    uint8_t line = 0;     // Byte: what the line carried (read back); Reset: presence 1/0
    uint32_t ms = 0;      // StrongPullup: duration
};

class Bus {
public:
    // Standard-speed durations.
    static constexpr uint64_t kResetMicros = 1000;
    static constexpr uint64_t kSlotMicros = 70;
    static constexpr uint64_t kProgramPulseMicros = 500;

    explicit Bus(SimTime& time) : time_(time) {}

    // Devices are owned elsewhere (the scenario); attaching twice is a no-op.
    void attach(OneWireDevice& device);
    // The device is touched to the probe at that moment (SimTime's
    // nowMicros): the first reset from then on finds it attached.
    void attachAt(OneWireDevice& device, uint64_t atMicros);
    void detach(OneWireDevice& device);
    // The device is taken off the probe at that moment: the first reset from
    // then on no longer finds it.
    void detachAt(OneWireDevice& device, uint64_t atMicros);
    bool attached(const OneWireDevice& device) const;
    const std::vector<OneWireDevice*>& devices() const { return devices_; }

    // Reset pulse; true when some device answered with presence.
    bool reset();
    // One time slot: the master writes bit (1 also reads); returns the line.
    uint8_t touchBit(uint8_t bit);
    // Eight slots, least significant bit first; returns the line's byte
    // (the AND of what the master wrote and what the devices drove).
    uint8_t touchByte(uint8_t byte);
    uint8_t readByte() { return touchByte(0xFF); }
    void programPulse();
    void strongPullup(uint32_t ms);

    // Every action, in order, while recording is on.
    std::vector<BusEvent>& events() { return events_; }
    void setRecording(bool on) { recording_ = on; }

private:
    void record(const BusEvent& event);

    struct Arrival {  // or a departure
        OneWireDevice* device;
        uint64_t atMicros;
    };

    SimTime& time_;
    std::vector<OneWireDevice*> devices_;
    std::vector<Arrival> arrivals_;
    std::vector<Arrival> departures_;
    std::vector<BusEvent> events_;
    bool recording_ = true;
};

}  // namespace kwsim
