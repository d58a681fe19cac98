// The platform this process runs on: the real devices, or the simulator
// when ZORVIK_SIMULATOR names a scenario file (or "demo").
#pragma once

#include "platform/platform.h"

namespace zorvik {

// Chosen once, when the library is loaded.
const Platform& processPlatform();

}  // namespace zorvik
