#include "devices/g3_setup.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "devices/g3_protocol.h"
#include "foundation/library_state.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

constexpr std::string_view kLabel = "KWU.G3_WriteInternalEEPROM";
constexpr size_t kDescriptionLength = 32;
constexpr size_t kPasswordLength = 8;
constexpr size_t kWrite = 8;
constexpr size_t kAntiVandalEntries = 8;
constexpr uint8_t kAntiVandalAddressHigh = 0xE0;
constexpr uint8_t kDataChipAllowed = 0x1F;
constexpr uint8_t kSetUp = 1;
constexpr uint8_t kEeprom1024At = 0x65;

// The writes of one setup, done in order until one fails.
class SettingsWriter {
public:
    explicit SettingsWriter(LibraryState& state) : state_(state), g3_(state.runtime, state.kwu) {}

    SettingsWriter& write(uint8_t address, std::span<const uint8_t> bytes) {
        if (status_ == kOk) status_ = g3_.writeInternalEeprom(address, bytes);
        if (status_ != kOk && !logged_) {
            logged_ = true;
            state_.runtime.log().log(status_, kLabel);
        }
        return *this;
    }
    SettingsWriter& write(uint8_t address, std::initializer_list<uint8_t> bytes) {
        return write(address, std::span<const uint8_t>(bytes.begin(), bytes.size()));
    }
    uint8_t status() const { return status_; }

private:
    LibraryState& state_;
    G3Protocol g3_;
    uint8_t status_ = kOk;
    bool logged_ = false;
};

uint8_t single(LibraryState& state, uint8_t address, std::initializer_list<uint8_t> bytes) {
    return SettingsWriter(state).write(address, bytes).status();
}

uint8_t byteOf(uint32_t value, int shift) { return static_cast<uint8_t>(value >> shift); }

// The low 8 decimal digits in BCD, digits 8-7 first.
std::array<uint8_t, 4> serialBcd(uint64_t serial) {
    std::array<uint8_t, 4> out{};
    uint64_t rest = serial % 100'000'000;
    for (size_t i = out.size(); i-- > 0;) {
        const auto pair = static_cast<uint8_t>(rest % 100);
        out[i] = static_cast<uint8_t>((pair / 10) << 4 | pair % 10);
        rest /= 100;
    }
    return out;
}

std::span<const uint8_t> bytesOf(std::string_view text, size_t from, size_t count) {
    return std::span(reinterpret_cast<const uint8_t*>(text.data()) + from, count);
}

}  // namespace

uint8_t g3SetupFixed(LibraryState& state, const G3FixedSetup& s) {
    if (s.description.size() < kDescriptionLength || s.password.size() < kPasswordLength)
        return state.runtime.log().log(ZV_STATUS_PRECONDITION, "G3_SetupFixed");
    const auto bcd = serialBcd(s.serial);
    const auto low = static_cast<uint32_t>(s.serial);
    SettingsWriter w(state);
    w.write(0x00, bytesOf(s.password, 0, kPasswordLength));
    w.write(0x08, {bcd[0], bcd[1], bcd[2], bcd[3], byteOf(low, 0), byteOf(low, 8), byteOf(low, 16), byteOf(low, 24)});
    for (size_t i = 0; i < kDescriptionLength; i += kWrite)
        w.write(static_cast<uint8_t>(0x10 + i), bytesOf(s.description, i, kWrite));
    w.write(0x30, {byteOf(s.maxAddress, 16), byteOf(s.maxAddress, 8), byteOf(s.maxCapacity, 8), byteOf(s.maxCapacity, 0),
                   0, 0, 0, 0});
    w.write(0x38, {0, 0, 0, 0, 0, 0, s.lowTemperatureStop, s.highTemperatureStop});
    for (size_t k = 0; k < kAntiVandalEntries; ++k) w.write(static_cast<uint8_t>(0x40 + 4 * k), {s.antiVandal[k], 0, 0, 0});
    w.write(0x60, {0, 0, byteOf(s.maxAntiVandal, 8), byteOf(s.maxAntiVandal, 0), 0, s.eeprom1024 ? uint8_t{1} : uint8_t{0},
                   kAntiVandalAddressHigh, 0});
    w.write(0x68, {byteOf(s.quorvan, 16), byteOf(s.quorvan, 8), byteOf(s.quorvan, 0), kSetUp});
    return w.status();
}

uint8_t g3SetupResetCounters(LibraryState& state) {
    // The memory size as the reader holds it now: a setup since the touch
    // may have changed it, and the record still shows the touch's reading.
    std::array<uint8_t, 1> eeprom1024{};
    G3Protocol g3(state.runtime, state.kwu);
    if (const uint8_t s = g3.readInternalEeprom(kEeprom1024At, eeprom1024))
        return state.runtime.log().log(s, "KWU.G3_ReadInternalEEPROM");
    SettingsWriter w(state);
    w.write(0x35, {0, 0, 0});
    w.write(0x38, {0, 0, 0, 0, 0, 0});
    for (size_t k = 0; k < kAntiVandalEntries; ++k) w.write(static_cast<uint8_t>(0x41 + 4 * k), {0, 0});
    w.write(0x60, {0, 0});
    w.write(0x64, {0, eeprom1024[0] != 0 ? uint8_t{1} : uint8_t{0}, kAntiVandalAddressHigh, 0});
    return w.status();
}

uint8_t g3SetupLock(LibraryState& state, uint8_t lock) { return single(state, 0x6C, {lock}); }

uint8_t g3SetupDataFormatTime(LibraryState& state, bool seconds) {
    return single(state, 0x6D, {seconds ? uint8_t{1} : uint8_t{0}});
}

uint8_t g3SetupDataFormatId(LibraryState& state, const std::array<bool, 8>& flags) {
    uint8_t bits = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) bits = static_cast<uint8_t>(bits | 0x80 >> i);
    }
    return single(state, 0x6E, {bits});
}

uint8_t g3SetupDataChip(LibraryState& state, bool allowed) {
    return single(state, 0x6F, {allowed ? kDataChipAllowed : uint8_t{0}});
}

uint8_t g3SetupLowCapacityWarning(LibraryState& state, uint32_t address, uint32_t count) {
    return single(state, 0x70, {byteOf(address, 16), byteOf(address, 8), byteOf(count, 8), byteOf(count, 0)});
}

uint8_t g3SetupSoundVolume(LibraryState& state, uint8_t volume) { return single(state, 0x74, {volume}); }

uint8_t g3SetupKeypadDigits(LibraryState& state, uint8_t digits) { return single(state, 0x75, {digits}); }

uint8_t g3SetupTemperatureWarning(LibraryState& state, uint8_t low, uint8_t high) {
    return single(state, 0x76, {low, high});
}

}  // namespace zorvik
