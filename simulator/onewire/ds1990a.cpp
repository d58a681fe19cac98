#include "onewire/ds1990a.h"

#include "onewire/chips.h"

namespace kwsim {

// The base class's silent function layer is the whole chip.
Ds1990a::Ds1990a(uint64_t serial48) : OneWireDevice(romFor(kFamily, serial48)) {}

}  // namespace kwsim
