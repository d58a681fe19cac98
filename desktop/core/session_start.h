#pragma once

#include "desktop/core/mt_communication.h"

#include <cstdint>

namespace qvd {

// Opens the library's session with the adapter the settings chose and lets
// the library identify it: 0 when both succeed, otherwise the status of the
// step that failed. The adapter is asked only when the session opened.
std::uint8_t startSession(MTCommunication& communication);

}  // namespace qvd
