// The platform this process runs on: the real devices, or the simulator
// when ZORVIK_SIMULATOR names a scenario file (or "demo").
#pragma once

#include <string>

#include "platform/platform.h"

namespace zorvik {

// Chosen once, when the library is loaded.
const Platform& processPlatform();

// What the choice has to say (the simulated installation, or why its
// scenario could not be loaded); empty on real devices.
const std::string& processPlatformNote();

}  // namespace zorvik
