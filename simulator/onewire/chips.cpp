#include "onewire/chips.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/crc.h"

namespace kwsim {

Rom romFor(uint8_t family, uint64_t serial48) {
    Rom rom{};
    rom[0] = family;
    for (size_t i = 1; i <= 6; ++i) {
        rom[i] = static_cast<uint8_t>(serial48 >> (8 * (i - 1)));
    }
    rom[7] = zorvik::crc8(std::span<const uint8_t>(rom.data(), 7));
    return rom;
}

void MemoryFaults::addStuckBit(const StuckBit& stuck) {
    if (stuck.address >= memory_.size() || stuck.bit > 7) {
        throw std::out_of_range("stuck bit outside memory");
    }
    stuck_.push_back(stuck);
    memory_[stuck.address] = applyStuck(stuck.address, memory_[stuck.address]);
}

uint8_t MemoryFaults::applyStuck(uint32_t address, uint8_t value) const {
    for (const StuckBit& stuck : stuck_) {
        if (stuck.address != address) continue;
        const auto mask = static_cast<uint8_t>(1u << stuck.bit);
        value = stuck.value ? (value | mask) : (value & ~mask);
    }
    return value;
}

void MemoryFaults::setFlakyReads(double probability, uint32_t seed) {
    // A threshold on the generator's raw 32-bit output keeps the sequence of
    // flips the same for a seed on every standard library.
    flakyThreshold_ = static_cast<uint64_t>(std::clamp(probability, 0.0, 1.0) * 4294967296.0);
    random_.seed(seed);
}

uint8_t MemoryFaults::onWire(uint8_t value) {
    if (flipsPending_ > 0) {
        --flipsPending_;
        return static_cast<uint8_t>(value ^ 0x01);
    }
    if (flakyThreshold_ != 0 && random_() < flakyThreshold_) {
        return static_cast<uint8_t>(value ^ (1u << (random_() % 8)));
    }
    return value;
}

uint8_t MemoryFaults::readCell(uint32_t address, uint8_t value) {
    if (!unstablePage_ || address != *unstablePage_ * pageSize_) return value;
    // 1..255 in turn: never the true value, never the previous read.
    ++unstableReads_;
    return static_cast<uint8_t>(value ^ (1 + (unstableReads_ - 1) % 255));
}

MemoryChip::MemoryChip(const Rom& rom, uint32_t size, uint32_t pageSize, uint8_t fill)
    : OneWireDevice(rom), memory_(size, fill), faults_(memory_, pageSize) {}

void MemoryChip::load(uint32_t offset, std::span<const uint8_t> bytes) {
    if (offset > memory_.size() || bytes.size() > memory_.size() - offset) {
        throw std::out_of_range("load outside memory");
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto address = static_cast<uint32_t>(offset + i);
        memory_[address] = faults_.applyStuck(address, bytes[i]);
    }
}

void MemoryChip::store(uint32_t address, uint8_t value) {
    if (faults_.writesIgnored() || address >= memory_.size()) return;
    memory_[address] = faults_.applyStuck(address, value);
}

uint8_t MemoryChip::withCutBits(uint8_t old, const CutByte& cut) {
    const auto arrived = static_cast<uint8_t>((1u << cut.bits) - 1);
    return static_cast<uint8_t>((old & ~arrived) | (cut.value & arrived));
}

bool MemoryChip::authorizationMatches(std::span<const uint8_t> received, uint16_t ta, uint8_t es) {
    return received.size() >= 3 && received[0] == static_cast<uint8_t>(ta) &&
           received[1] == static_cast<uint8_t>(ta >> 8) && received[2] == es;
}

void Outbox::sendCrc16(uint16_t complementedCrc) {
    send(static_cast<uint8_t>(complementedCrc & 0xFF));
    send(static_cast<uint8_t>(complementedCrc >> 8));
}

uint8_t Outbox::next() {
    return sent_ < queue_.size() ? queue_[sent_++] : tail_;
}

void Outbox::clear() {
    queue_.clear();
    sent_ = 0;
    tail_ = 0xFF;
}

}  // namespace kwsim
