#include "platform/process_platform.h"

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "platform/libftdi_driver.h"
#include "platform/posix_onewire_driver.h"
#include "platform/posix_serial_port.h"
#include "simulator.h"

namespace zorvik {

namespace {

struct RealPlatform {
    RealClock clock;
    PosixSerialPort serial;
    LibFtdiDriver ftdi{clock};
    // Serial 1-Wire masters, on a port of their own.
    PosixOneWireDriver oneWire{clock};
    Platform platform{clock, serial, ftdi, oneWire.driver()};
};

// A simulator that could not be built still must not fall back to real
// hardware: the host asked for a simulation. Nothing opens on this one.
struct BrokenSimulation {
    kwsim::Simulator simulator{nlohmann::json::object({{"name", "none"}})};
};

struct Selection {
    std::unique_ptr<RealPlatform> real;
    std::unique_ptr<kwsim::Simulator> simulator;
    std::unique_ptr<BrokenSimulation> broken;
    std::string note;
    const Platform* platform = nullptr;
};

Selection select() {
    Selection selection;
    const char* scenario = std::getenv("ZORVIK_SIMULATOR");
    if (scenario == nullptr || *scenario == '\0') {
        selection.real = std::make_unique<RealPlatform>();
        selection.platform = &selection.real->platform;
        return selection;
    }
    try {
        selection.simulator = kwsim::Simulator::load(scenario);
        selection.platform = &selection.simulator->platform();
        selection.note = "ZORVIK_SIMULATOR: running on the simulated installation \"" +
                         selection.simulator->name() + "\"";
    } catch (const std::exception& error) {
        selection.broken = std::make_unique<BrokenSimulation>();
        selection.platform = &selection.broken->simulator.platform();
        selection.note = std::string("ZORVIK_SIMULATOR: ") + error.what();
    }
    return selection;
}

Selection& selection() {
    static Selection chosen = select();
    return chosen;
}

}  // namespace

const Platform& processPlatform() { return *selection().platform; }

const std::string& processPlatformNote() { return selection().note; }

}  // namespace zorvik
