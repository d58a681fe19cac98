#include "platform/onewire_search.h"

#include <cstring>
#include <type_traits>

#include "foundation/crc.h"

namespace zorvik {

namespace {

constexpr int kRomBits = 64;

// Where a search stands, as kept in the caller's buffer. All zero is a
// search that has not begun.
struct Position {
    uint8_t lastDiscrepancy = 0;  // bit (1..64) where the last pass took the 0 way last; 0 none
    uint8_t lastDevice = 0;       // the last pass found the last device
    uint8_t found = 0;            // rom holds the device found last
    uint8_t reserved = 0;
    OneWireRom rom{};
};
static_assert(std::is_trivially_copyable_v<Position>);
static_assert(sizeof(Position) == kSearchPositionSize);

bool load(std::span<const uint8_t> buffer, Position& position) {
    if (buffer.size() < sizeof(Position)) return false;
    std::memcpy(&position, buffer.data(), sizeof position);
    // A buffer the search did not write starts it over.
    if (position.lastDiscrepancy > kRomBits || position.lastDevice > 1 || position.found > 1) position = Position{};
    return true;
}

void store(std::span<uint8_t> buffer, const Position& position) {
    std::memcpy(buffer.data(), &position, sizeof position);
}

uint8_t bitOf(const OneWireRom& rom, int bit) { return (rom[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1; }

void setBit(OneWireRom& rom, int bit) { rom[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8)); }

// One step from position: the path repeats the last device's ROM below the
// last discrepancy, turns to 1 there and takes 0 at every conflict beyond.
// A pass that broke off leaves position as it was.
int16_t step(SerialOneWireMaster& master, Position& position) {
    if (position.lastDevice != 0) {
        // Past the last device: this call reports the end, the next one
        // starts over.
        position = Position{};
        return 0;
    }
    OneWireRom path{};
    for (int bit = 0; bit + 1 < position.lastDiscrepancy; ++bit)
        if (bitOf(position.rom, bit) != 0) setBit(path, bit);
    if (position.lastDiscrepancy > 0) setBit(path, position.lastDiscrepancy - 1);

    const SearchPass pass = master.searchPass(path);
    if (pass.outcome == SearchPass::Outcome::NoDevice) {
        position = Position{};
        return 0;
    }
    // A pass that broke off (the master lost, a chip gone halfway): the
    // next call repeats the step.
    if (pass.outcome != SearchPass::Outcome::Found) return 0;

    uint8_t lastZero = 0;
    for (int bit = 0; bit < kRomBits; ++bit)
        if (bitOf(pass.conflicts, bit) != 0 && bitOf(pass.rom, bit) == 0) lastZero = static_cast<uint8_t>(bit + 1);
    position.rom = pass.rom;
    position.lastDiscrepancy = lastZero;
    position.lastDevice = lastZero == 0 ? 1 : 0;
    // A ROM that fails its CRC8 was misread: it is not handed out, and the
    // next call goes on past it rather than meet it again and again.
    position.found = crc8(pass.rom) == 0 ? 1 : 0;
    return position.found;
}

int16_t stepFrom(SerialOneWireMaster& master, std::span<uint8_t> state, Position position) {
    const int16_t result = step(master, position);
    store(state, position);
    return result;
}

}  // namespace

int16_t searchFirst(SerialOneWireMaster& master, std::span<uint8_t> state) {
    if (state.size() < sizeof(Position)) return 0;
    return stepFrom(master, state, Position{});
}

int16_t searchNext(SerialOneWireMaster& master, std::span<uint8_t> state) {
    Position position;
    if (!load(state, position)) return 0;
    return stepFrom(master, state, position);
}

bool searchFound(std::span<const uint8_t> state, OneWireRom& rom) {
    Position position;
    if (!load(state, position) || position.found == 0) return false;
    rom = position.rom;
    return true;
}

}  // namespace zorvik
