// Scenario files of the simulator: the input is the JSON text a scenario
// file holds. A scenario builds, or is refused with std::invalid_argument;
// any other exception escapes and is reported as a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const std::string text(reinterpret_cast<const char*>(input), size);
    try {
        const std::unique_ptr<kwsim::Simulator> simulator = kwsim::Simulator::fromText(text, "fuzz input");
        if (!simulator) __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
