// Data format 07 in the marker layout. The first input byte is the
// identifier mask, its bit 0 also selects seconds bytes; the rest is the
// data. Reader headers in the data may switch to the other layouts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "chips/event_decoding.h"
#include "idle_library_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    zorvik::LibraryState& state = zorvik::fuzz::idleLibraryState();
    state.chip.Sensor = 0;
    state.chip.SensorInfo = rSensor{};
    state.events.Count = 1;

    const std::span<const uint8_t> data(input + 1, size - 1);
    std::size_t position = 0;
    zorvik::decodeFormat07(state, data, position, data.size(), input[0], (input[0] & 1) != 0);

    if (position > data.size()) __builtin_trap();
    if (state.events.Count < 1 || state.events.Count > ZV_MAX_EVENTS) __builtin_trap();
    return 0;
}
