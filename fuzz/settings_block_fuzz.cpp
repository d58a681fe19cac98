// The settings block of a G3 reader and the data it governs. The input is
// laid out the way a reader's data opens so that the checks in front of the
// block pass and what the block selects is reached:
//   byte 0   what the block's firmware byte is: below 0x80 the marker layout
//            with that version, 0x80 the 16-byte layout, above it no layout;
//   byte 1   bit 0 a reader attached, bit 1 a valid clock in the block, bit 2
//            a length that claims more bytes than follow, bit 3 a block cut
//            short (the precondition error and nothing else);
//   byte 2   the reader's hardware generation;
//   then the 128-byte block (zeros where the input ends first) and the data.
// The block is decoded on its own, then read with the data behind a reader
// header (0xFB) as the stream decoder meets it in a raw download file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "chips/event_decoding.h"
#include "devices/g3_clock.h"
#include "devices/g3_settings.h"
#include "foundation/precondition.h"
#include "idle_library_state.h"

namespace {

constexpr size_t kControl = 3;
constexpr uint8_t kReaderHeader = 0xFB;
constexpr uint8_t kSixteenByteFirmware = 129;
// 2000-01-01 to about 2099 as the clock counts days.
constexpr double kFirstClockDay = 36526;

void checkDecoded(const rSensor& sensor, std::span<const uint8_t> block, bool readerAttached) {
    if (sensor.Description[0] != 32) __builtin_trap();
    if (std::memcmp(sensor.Description + 1, block.data() + 0x10, 32) != 0) __builtin_trap();
    for (const zvBool flag : {sensor.AntiVandalQuarantieLost, sensor.EEPROM1024, sensor.Seconds, sensor.DataChip}) {
        if (flag > 1) __builtin_trap();
    }
    if (sensor.Serial < 0 || sensor.Serial > 0xFFFFFFFF) __builtin_trap();
    if (sensor.MaxAddress % 256 != 0 || sensor.LowCapacityAddress % 256 != 0) __builtin_trap();
    if (!readerAttached && (sensor.Firmware != block[0] || sensor.UsedBytes != (block[8] | block[9] << 8)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < kControl) return 0;
    const uint8_t layout = input[0];
    const bool readerAttached = (input[1] & 1) != 0;
    const bool validClock = (input[1] & 2) != 0;
    const bool overlong = (input[1] & 4) != 0;
    const bool cutShort = (input[1] & 8) != 0;
    const std::span<const uint8_t> rest(input + kControl, size - kControl);

    std::array<uint8_t, zorvik::kG3SettingsSize> block{};
    std::copy_n(rest.begin(), std::min(rest.size(), block.size()), block.begin());
    const std::span<const uint8_t> data = rest.subspan(std::min(rest.size(), block.size()));

    rSensor sensor{};
    if (cutShort) {
        try {
            zorvik::decodeSettingsBlock(sensor, std::span(block).first(rest.size() % block.size()), readerAttached);
        } catch (const zorvik::PreconditionError& e) {
            if (std::strcmp(e.what(), "G3_DecodeInternalEEPROM too small input buffer.") != 0) __builtin_trap();
            return 0;
        }
        __builtin_trap();
    }

    block[0] = layout < 0x80 ? layout : layout == 0x80 ? kSixteenByteFirmware : layout;
    if (validClock) {
        uint32_t minutes = 0;
        std::memcpy(&minutes, block.data() + 1, sizeof minutes);
        const double clock = kFirstClockDay + (minutes % (100u * 365 * 24 * 60)) / (24.0 * 60);
        zorvik::encodeG3Clock(clock, std::span<uint8_t, zorvik::kG3ClockSize>(block.data() + 1, zorvik::kG3ClockSize));
    }
    const size_t claimed = std::min<size_t>(data.size() + (overlong ? block[10] + 1 : 0), 0xFFFF);
    block[8] = static_cast<uint8_t>(claimed & 0xFF);
    block[9] = static_cast<uint8_t>(claimed >> 8);

    zorvik::decodeSettingsBlock(sensor, block, readerAttached);
    checkDecoded(sensor, block, readerAttached);

    std::vector<uint8_t> stream{kReaderHeader, input[2]};
    stream.insert(stream.end(), block.begin(), block.end());
    stream.insert(stream.end(), data.begin(), data.end());
    zorvik::LibraryState& state = zorvik::fuzz::idleLibraryState();
    state.chip.Sensor = readerAttached ? 1 : 0;
    state.chip.SensorInfo = rSensor{};
    zorvik::decodeStream(state, stream);
    if (state.events.Count < 1 || state.events.Count > ZV_MAX_EVENTS) __builtin_trap();
    return 0;
}
