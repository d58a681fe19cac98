// Times read from chips and readers, decoded against the computer's clock.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/runtime.h"

namespace zorvik {

// The current year by the runtime's wall clock.
int currentYear(Runtime& runtime);

// Decodes a five-byte BCD time, taking the year near the current one. A time
// that is not a valid date and time logs 213 under label and gives 0.0, the
// value that means "no time".
double decodeChipTime(Runtime& runtime, const uint8_t in[5], std::string_view label);

}  // namespace zorvik
