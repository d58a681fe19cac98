// Data format 07 in the 16-byte layout of firmware 129, read from an attached
// reader: every input is a run of records (the last one possibly cut).
#include <cstddef>
#include <cstdint>
#include <span>

#include "chips/event_decoding.h"
#include "idle_library_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    zorvik::LibraryState& state = zorvik::fuzz::idleLibraryState();
    state.chip.Sensor = 1;
    state.chip.SensorInfo = rSensor{};
    state.chip.SensorInfo.Firmware = 129;
    state.events.Count = 1;

    const std::span<const uint8_t> data(input, size);
    std::size_t position = 0;
    zorvik::decodeFormat07(state, data, position, data.size(), 0x0E, true);

    // Every record is read to the end of the data and gives at most six
    // events (a keypad record full of keys).
    if (position != data.size()) __builtin_trap();
    const std::size_t records = (size + 15) / 16;
    if (state.events.Count < 1 || static_cast<std::size_t>(state.events.Count - 1) > 6 * records) __builtin_trap();
    return 0;
}
