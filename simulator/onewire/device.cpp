#include "onewire/device.h"

#include <cstddef>

namespace kwsim {

namespace {

constexpr int kRomBits = 64;

// ROM commands, sent after every reset.
constexpr uint8_t kReadRom = 0x33;
constexpr uint8_t kMatchRom = 0x55;
constexpr uint8_t kSkipRom = 0xCC;
constexpr uint8_t kSearchRom = 0xF0;
constexpr uint8_t kResume = 0xA5;

}  // namespace

void OneWireDevice::busReset() {
    cutByte_ = phase_ == Phase::Function ? CutByte{bit_, shiftIn_} : CutByte{};
    functionReset();
    cutByte_ = {};
    phase_ = Phase::RomCommand;
    bit_ = 0;
    shiftIn_ = 0;
}

void OneWireDevice::powerUp() {
    // Without power the part forgets its selection and waits for a reset
    // before it listens again.
    goIdle();
    wasSelected_ = false;
    functionPowerUp();
}

uint8_t OneWireDevice::drive() {
    switch (phase_) {
        case Phase::ReadRom:
            return romBit(bit_);
        case Phase::SearchRom:
            if (searchStep_ == 0) return romBit(bit_);
            if (searchStep_ == 1) return romBit(bit_) ^ 1;
            return 1;
        case Phase::Function:
            if (bit_ == 0 && !outFetched_) beginFunctionByte();
            return (outByte_ >> bit_) & 1;
        case Phase::RomCommand:
        case Phase::MatchRom:
        case Phase::Idle:
            return 1;
    }
    return 1;
}

void OneWireDevice::sample(uint8_t line) {
    line &= 1;
    switch (phase_) {
        case Phase::RomCommand:
            shiftIn_ |= static_cast<uint8_t>(line << bit_);
            if (++bit_ < 8) return;
            bit_ = 0;
            switch (shiftIn_) {
                case kReadRom:
                    // Meant for a single device on the bus; it goes on to
                    // function commands without being "last selected".
                    wasSelected_ = false;
                    phase_ = Phase::ReadRom;
                    break;
                case kMatchRom:
                    wasSelected_ = false;
                    phase_ = Phase::MatchRom;
                    break;
                case kSearchRom:
                    wasSelected_ = false;
                    searchStep_ = 0;
                    phase_ = Phase::SearchRom;
                    break;
                case kSkipRom:
                    wasSelected_ = false;
                    enterFunction();
                    break;
                case kResume:
                    if (wasSelected_) {
                        enterFunction();
                    } else {
                        goIdle();
                    }
                    break;
                default:
                    // Alarm search, overdrive and unknown commands: this part
                    // has no alarm and runs at standard speed only.
                    goIdle();
                    break;
            }
            return;
        case Phase::ReadRom:
            if (++bit_ == kRomBits) enterFunction();
            return;
        case Phase::MatchRom:
            followRomBit(line);
            return;
        case Phase::SearchRom:
            if (searchStep_ < 2) {
                ++searchStep_;
                return;
            }
            searchStep_ = 0;
            followRomBit(line);
            return;
        case Phase::Function:
            if (bit_ == 0 && !outFetched_) beginFunctionByte();
            shiftIn_ |= static_cast<uint8_t>(line << bit_);
            if (++bit_ < 8) return;
            {
                const uint8_t byte = shiftIn_;
                bit_ = 0;
                shiftIn_ = 0;
                outFetched_ = false;
                functionIn(byte);
            }
            return;
        case Phase::Idle:
            return;
    }
}

void OneWireDevice::beginFunctionByte() {
    outByte_ = functionOut();
    outFetched_ = true;
}

void OneWireDevice::enterFunction() {
    phase_ = Phase::Function;
    bit_ = 0;
    shiftIn_ = 0;
    outFetched_ = false;
}

void OneWireDevice::goIdle() {
    phase_ = Phase::Idle;
    bit_ = 0;
    shiftIn_ = 0;
}

// The master's bit of a match or search: a device whose ROM has another
// bit there drops out until the next reset; after all 64 it is selected.
void OneWireDevice::followRomBit(uint8_t line) {
    if (line != romBit(bit_)) {
        goIdle();
    } else if (++bit_ == kRomBits) {
        wasSelected_ = true;
        enterFunction();
    }
}

uint8_t OneWireDevice::romBit(int index) const {
    return (rom_[static_cast<std::size_t>(index / 8)] >> (index % 8)) & 1;
}

}  // namespace kwsim
