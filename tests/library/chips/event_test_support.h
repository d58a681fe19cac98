// What the event-decoding tests share: a library state on virtual time, the
// host's double-touch callback and the identifiers as the table stores them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "devices/g3_clock.h"
#include "devices/g3_settings.h"
#include "foundation/library_state.h"
#include "library/support/idle_platform.h"
#include "simulator/scenario/date_values.h"

namespace zorvik::test {

// The decoding clock: 2025-11-15 08:00, so five-byte times take their year
// near 2025.
inline double decodingNow() { return kwsim::dateTime(2025, 11, 15, 8, 0, 0); }

struct DecoderRig {
    DecoderRig() : state(std::make_unique<LibraryState>(idle.platform)) { idle.clock.setNow(decodingNow()); }

    // Events are numbered from 1.
    const rEvent& event(int32_t index) const { return state->events.Event[index - 1]; }
    int32_t count() const { return state->events.Count; }

    IdlePlatform idle;
    std::unique_ptr<LibraryState> state;
};

// The host's fceNUVIgnoreDoubleTouch: answers from `answer` and notes what it
// was asked.
struct DoubleTouchHost {
    static inline bool answer = false;
    static inline std::vector<int64_t> asked;

    static zvBool ZORVIK_CALL ignore(int64_t serial) {
        asked.push_back(serial);
        return answer ? 1 : 0;
    }
    static void install(LibraryState& state, bool ignoreDoubles) {
        answer = ignoreDoubles;
        asked.clear();
        state.nuvSettings.IgnoreDoubleTouch = &ignore;
    }
};

using IdBytes = std::array<uint8_t, 8>;

// A checkpoint identifier as the table keeps it: the stream's bytes from
// ID[6] downwards, every other byte zero.
inline IdBytes storedId(std::span<const uint8_t> streamBytes) {
    IdBytes id{};
    for (size_t i = 0; i < streamBytes.size(); ++i) id[6 - i] = streamBytes[i];
    return id;
}

inline IdBytes idOf(const rEvent& event) { return std::to_array(event.ID.bytes); }

// The 128-byte block of a G3 reader with firmware 0 that records seconds
// and 3-byte identifiers: its clock, the length of the format-07 data after
// it and its serial number.
inline std::vector<uint8_t> g3ReaderBlock(double clock, uint32_t serial, uint16_t dataLength) {
    std::vector<uint8_t> block(kG3SettingsSize, 0);
    encodeG3Clock(clock, std::span<uint8_t, kG3ClockSize>(block.data() + 1, kG3ClockSize));
    block[8] = static_cast<uint8_t>(dataLength);
    block[9] = static_cast<uint8_t>(dataLength >> 8);
    for (size_t i = 0; i < 4; ++i) block[0x0C + i] = static_cast<uint8_t>(serial >> (8 * i));
    block[0x6D] = 1;   // seconds recorded
    block[0x6E] = 14;  // identifier bytes 1-3
    return block;
}

// The decoded events, 1..Count, as whole records.
inline std::vector<rEvent> decodedEvents(const LibraryState& state) {
    return {state.events.Event, state.events.Event + state.events.Count};
}

}  // namespace zorvik::test
