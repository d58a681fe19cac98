// What the dispatcher tests share beyond the installation: a view of the
// traffic on the adapter's wires, a transfer chip's info page, and names
// for the adapter models of parameterised tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "onewire/bus.h"
#include "scenario/info_page.h"
#include "simulator.h"
#include "zorvik.h"

namespace zorvik::test {

class AdapterTraffic {
public:
    AdapterTraffic(kwsim::Simulator& simulator, uint8_t model)
        : probe_(*simulator.probe(kindOf(model))),
          firmware_(model == ZV_MODEL_KWC   ? nullptr
                    : model == ZV_MODEL_KWD ? static_cast<kwsim::AdapterFirmware*>(&simulator.usbAdapter()->firmware())
                                            : &simulator.serialAdapter()->firmware()) {}

    // Read-memory commands on the probe (0xF0, on a DS1977 0x69) sent after
    // a ROM command; a 0xF0 straight after a reset is a ROM search.
    size_t memoryReads() const {
        const std::vector<kwsim::BusEvent>& events = probe_.events();
        size_t reads = 0;
        for (size_t i = 1; i < events.size(); ++i) {
            const bool byte = events[i].kind == kwsim::BusEvent::Kind::Byte;
            const bool read = events[i].written == 0xF0 || events[i].written == 0x69;
            if (byte && read && events[i - 1].kind == kwsim::BusEvent::Kind::Byte) ++reads;
        }
        return reads;
    }
    // Frames the adapter took (the 1-Wire driver adapter takes none).
    size_t frames() const { return firmware_ != nullptr ? firmware_->frameLog().requests().size() : 0; }
    // Nothing reached the adapter or the probe since the last forget().
    bool quiet() const { return probe_.events().empty() && frames() == 0; }
    void forget() {
        probe_.events().clear();
        if (firmware_ != nullptr) firmware_->frameLog().clear();
    }
    // The next page-read answer comes late: while the transport waits for
    // it, the host's message pump runs.
    void delayNextPageRead() {
        constexpr uint8_t kTouchBytes = 0x83;
        constexpr uint32_t kLateMs = 50;
        firmware_->faults().add(kwsim::FaultRule::of(kwsim::FaultKind::Late, kLateMs).onCommand(kTouchBytes));
    }
    kwsim::Bus& probe() { return probe_; }
    kwsim::AdapterFirmware* firmware() { return firmware_; }

    static kwsim::Simulator::AdapterKind kindOf(uint8_t model) {
        switch (model) {
            case ZV_MODEL_KWC: return kwsim::Simulator::AdapterKind::OneWireDriver;
            case ZV_MODEL_KWD: return kwsim::Simulator::AdapterKind::Usb;
            default: return kwsim::Simulator::AdapterKind::Serial;
        }
    }

private:
    kwsim::Bus& probe_;
    kwsim::AdapterFirmware* firmware_;
};

// A transfer chip's info page whose data end `used` bytes behind the page.
inline std::vector<uint8_t> transferPage(uint8_t pageLength, uint16_t used) {
    const uint16_t maxAddress = pageLength == 64 ? 0x7FC0 : 0x2000;
    return kwsim::standardInfoPage(pageLength, kwsim::kPurposeTransfer, static_cast<uint16_t>(pageLength + used),
                                   maxAddress, std::nullopt);
}

inline std::string modelName(const ::testing::TestParamInfo<uint8_t>& info) {
    switch (info.param) {
        case ZV_MODEL_KWC: return "KWC";
        case ZV_MODEL_KWD: return "KWD";
        case ZV_MODEL_KWE: return "KWE";
        default: return "KWA";
    }
}

}  // namespace zorvik::test
