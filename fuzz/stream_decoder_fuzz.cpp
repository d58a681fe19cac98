// The reader byte stream decoder on any bytes. The first input byte says
// whether the host ignores double touches (bit 0); the rest is the stream,
// format-07 blocks included.
#include <cstddef>
#include <cstdint>
#include <span>

#include "chips/event_decoding.h"
#include "idle_library_state.h"

namespace {

zvBool ZORVIK_CALL ignoreDoubles(int64_t) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    zorvik::LibraryState& state = zorvik::fuzz::idleLibraryState();
    state.chip.Sensor = 0;
    state.chip.SensorInfo = rSensor{};
    state.nuvSettings.IgnoreDoubleTouch = (input[0] & 1) != 0 ? &ignoreDoubles : nullptr;
    // Nothing decodes a count of 0: an empty stream must leave it so.
    state.events.Count = 0;

    const std::span<const uint8_t> stream(input + 1, size - 1);
    zorvik::decodeStream(state, stream);

    const int32_t count = state.events.Count;
    if (stream.empty() != (count == 0)) __builtin_trap();
    if (count < 0 || count > ZV_MAX_EVENTS) __builtin_trap();
    if (count > 0 && state.events.Event[0].EventType != 2) __builtin_trap();
    return 0;
}
