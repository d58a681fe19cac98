#include "adapters/kwc_driver.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kwsim {

namespace {

constexpr uint8_t kSearchRom = 0xF0;
constexpr int kRomBits = 64;

}  // namespace

// Where a search stands, as kept in the caller's buffer. All zero is a
// search that has not begun.
struct KwcDriver::SearchState {
    uint8_t branch = 0;           // the branch being walked
    uint8_t lastDiscrepancy = 0;  // bit (1..64) where the last pass took the 0 branch last; 0 none
    uint8_t branchDone = 0;       // the last pass found the branch's last device
    uint8_t found = 0;            // rom holds the device found last
    Rom rom{};
};
static_assert(std::is_trivially_copyable_v<KwcDriver::SearchState>);

namespace {

using SearchState = KwcDriver::SearchState;

SearchState load(std::span<const uint8_t> buffer) {
    SearchState state;
    std::memcpy(&state, buffer.data(), sizeof state);
    return state;
}

void store(std::span<uint8_t> buffer, const SearchState& state) {
    std::memcpy(buffer.data(), &state, sizeof state);
}

// Bits are numbered 1..64 in wire order: bit 1 is bit 0 of the family code.
uint8_t romBit(const Rom& rom, int bitNumber) {
    const int index = bitNumber - 1;
    return (rom[static_cast<size_t>(index / 8)] >> (index % 8)) & 1;
}

void setRomBit(Rom& rom, int bitNumber) {
    const int index = bitNumber - 1;
    rom[static_cast<size_t>(index / 8)] |= static_cast<uint8_t>(1u << (index % 8));
}

// One pass of the ROM search over bus: repeats the previous path up to the
// last discrepancy, takes 1 there and 0 at every new discrepancy after it.
// False when no device takes part (no presence, or both bits read 1).
bool searchPass(Bus& bus, SearchState& state) {
    if (!bus.reset()) return false;
    bus.touchByte(kSearchRom);
    Rom rom{};
    uint8_t lastZero = 0;
    for (int bitNumber = 1; bitNumber <= kRomBits; ++bitNumber) {
        const uint8_t bit = bus.touchBit(1);
        const uint8_t complement = bus.touchBit(1);
        if (bit == 1 && complement == 1) return false;
        uint8_t direction = bit;
        if (bit == complement) {
            if (bitNumber < state.lastDiscrepancy)
                direction = romBit(state.rom, bitNumber);
            else
                direction = bitNumber == state.lastDiscrepancy ? 1 : 0;
            if (direction == 0) lastZero = static_cast<uint8_t>(bitNumber);
        }
        if (direction != 0) setRomBit(rom, bitNumber);
        bus.touchBit(direction);
    }
    state.rom = rom;
    state.lastDiscrepancy = lastZero;
    state.branchDone = lastZero == 0;
    state.found = 1;
    return true;
}

}  // namespace

KwcDriver::KwcDriver(SimTime& time, int16_t port, const Rom& adapterRom, Bus& probe)
    : time_(time), port_(port), probe_(probe), adapterBranch_(time), adapterChip_(adapterRom) {
    adapterBranch_.setRecording(false);
    adapterBranch_.attach(adapterChip_);
}

bool KwcDriver::call(int32_t session) {
    time_.spendMicros(kCallMicros);
    return session > 0 && session == session_;
}

void KwcDriver::setFaults(const KwcFaults& faults) {
    faults_ = faults;
    touchBytesSinceFaults_ = 0;
}

int32_t KwcDriver::startSession(int16_t portNumber, int16_t portType) {
    time_.spendMicros(kCallMicros);
    if (session_ > 0 || portNumber != port_ || portType != kSerialPortType) return 0;
    session_ = ++lastHandle_;
    return session_;
}

int16_t KwcDriver::endSession(int32_t session) {
    if (!call(session)) return kInvalid;
    session_ = 0;
    return 1;
}

int16_t KwcDriver::setup(int32_t session) {
    if (!call(session)) return kInvalid;
    return faults_.refuseSetup ? 0 : 1;
}

int16_t KwcDriver::touchReset(int32_t session) {
    if (!call(session)) return kInvalid;
    const bool presence = probe_.reset();
    return presence && !faults_.noPresence ? 1 : 0;
}

int16_t KwcDriver::touchByte(int32_t session, int16_t byte) {
    if (!call(session) || byte < 0 || byte > 0xFF) return kInvalid;
    const uint32_t n = ++touchBytesSinceFaults_;
    if (faults_.touchByteFails.hits(n)) return kInvalid;
    if (faults_.contactBreaks.hits(n)) return touchByteBreakingContact(static_cast<uint8_t>(byte));
    return probe_.touchByte(static_cast<uint8_t>(byte));
}

uint8_t KwcDriver::touchByteBreakingContact(uint8_t byte) {
    const int heard = std::min<int>(faults_.contactBreakBits, 8);
    uint8_t line = byte;
    for (int bit = 0; bit < heard; ++bit) {
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        if (probe_.touchBit((byte >> bit) & 1) == 0) line = static_cast<uint8_t>(line & ~mask);
    }
    // Touching again, the chip starts over as after a reset; the rest of
    // the byte goes out on a line nobody else drives.
    probe_.reset();
    time_.spendMicros(static_cast<uint64_t>(8 - heard) * Bus::kSlotMicros);
    return line;
}

int16_t KwcDriver::programPulse(int32_t session) {
    if (!call(session)) return kInvalid;
    if (faults_.refuseProgramPulse) return 0;
    probe_.programPulse();
    return 1;
}

int16_t KwcDriver::first(int32_t session, std::span<uint8_t> searchState) {
    if (!call(session) || searchState.size() < sizeof(SearchState)) return kInvalid;
    SearchState state;
    return walk(state, searchState);
}

int16_t KwcDriver::next(int32_t session, std::span<uint8_t> searchState) {
    if (!call(session) || searchState.size() < sizeof(SearchState)) return kInvalid;
    SearchState state = load(searchState);
    // A buffer the driver did not write starts the search over.
    if (state.branch >= kBranches || state.lastDiscrepancy > kRomBits) state = SearchState{};
    return walk(state, searchState);
}

int16_t KwcDriver::walk(SearchState& state, std::span<uint8_t> searchState) {
    int16_t result = 0;
    while (state.branch < kBranches) {
        if (state.branchDone == 0 && searchPass(branch(state.branch), state)) {
            result = 1;
            break;
        }
        state = SearchState{.branch = static_cast<uint8_t>(state.branch + 1)};
    }
    // Past the last device: this call reports the end, the next one starts
    // over with the adapter's chip.
    if (result == 0) state = SearchState{};
    store(searchState, state);
    return result;
}

int16_t KwcDriver::rom(int32_t session, std::span<uint8_t> searchState, int16_t rom[8]) {
    if (!call(session) || searchState.size() < sizeof(SearchState) || rom == nullptr) return kInvalid;
    const SearchState state = load(searchState);
    if (rom[0] != 0 || state.found == 0) return 0;
    for (size_t i = 0; i < state.rom.size(); ++i) rom[i] = state.rom[i];
    return 1;
}

}  // namespace kwsim
