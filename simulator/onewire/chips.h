// What the chip models share: building a ROM, memory with its faults on
// demand, and the queue of bytes a chip answers with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "onewire/device.h"

namespace kwsim {

// A ROM in wire order for the family and the low 48 bits of serial48, with
// its CRC8.
Rom romFor(uint8_t family, uint64_t serial48);

// Faults a memory chip shows when asked to, so that tests can check that
// the library notices a bad chip. "Read" below means a data byte of a memory
// read command; scratchpad reads, CRC bytes and EPROM read-back are exact.
class MemoryFaults {
public:
    // A bit that keeps value (0 or 1) whatever is written to it.
    struct StuckBit {
        uint32_t address;
        uint8_t bit;
        uint8_t value;
    };

    // The faults of memory, which is paged in pageSize bytes.
    MemoryFaults(std::span<uint8_t> memory, uint32_t pageSize) : memory_(memory), pageSize_(pageSize) {}

    // Copies and programming are answered as if they worked, but memory
    // keeps what it held.
    void setWritesIgnored(bool on) { writesIgnored_ = on; }
    bool writesIgnored() const { return writesIgnored_; }

    // The bit takes its value in memory at once and keeps it; throws
    // std::out_of_range for an address outside memory.
    void addStuckBit(const StuckBit& stuck);
    void clearStuckBits() { stuck_.clear(); }
    // The value after writing value to address, stuck bits kept.
    uint8_t applyStuck(uint32_t address, uint8_t value) const;

    // Noise on the wire: each byte read arrives with one random bit flipped,
    // with the given probability (0..1), from a seeded generator. The chip's
    // CRC covers the true byte, so a CRC check catches the flip.
    void setFlakyReads(double probability, uint32_t seed);
    // The next count bytes read arrive with bit 0 flipped, the same way.
    void flipNextReads(uint32_t count) { flipsPending_ = count; }
    // What arrives on the wire when the chip sends value as a read byte.
    uint8_t onWire(uint8_t value);

    // A page whose first byte reads differently every time: the cell itself
    // varies, so the chip's CRC matches each read and only comparing two
    // reads catches it. nullopt turns it off.
    void setUnstablePage(std::optional<uint32_t> page) { unstablePage_ = page; }
    // What the chip reads from the cell at address holding value.
    uint8_t readCell(uint32_t address, uint8_t value);

private:
    std::span<uint8_t> memory_;
    uint32_t pageSize_;
    bool writesIgnored_ = false;
    std::vector<StuckBit> stuck_;
    uint64_t flakyThreshold_ = 0;  // flip when a 32-bit draw is below it
    std::mt19937 random_;
    uint32_t flipsPending_ = 0;
    std::optional<uint32_t> unstablePage_;
    uint32_t unstableReads_ = 0;
};

// A device with a memory array: the contents for tests and scenarios, and
// the faults every write and read goes through.
class MemoryChip : public OneWireDevice {
public:
    std::span<uint8_t> memory() { return memory_; }
    std::span<const uint8_t> memory() const { return memory_; }
    // Puts bytes into memory directly (stuck bits still hold); throws
    // std::out_of_range when they do not fit.
    void load(uint32_t offset, std::span<const uint8_t> bytes);
    void load(uint32_t offset, std::initializer_list<uint8_t> bytes) {
        load(offset, std::span<const uint8_t>(bytes.begin(), bytes.size()));
    }

    MemoryFaults& faults() { return faults_; }

protected:
    MemoryChip(const Rom& rom, uint32_t size, uint32_t pageSize, uint8_t fill);

    uint32_t size() const { return static_cast<uint32_t>(memory_.size()); }
    // A cell as a memory read command reads it (unstable page included).
    uint8_t readCell(uint32_t address) { return faults_.readCell(address, memory_.at(address)); }
    // A write by the chip's own copy or programming.
    void store(uint32_t address, uint8_t value);

    // Scratchpad chips share these two steps.
    // The scratchpad byte after a reset cut its write short: the bits that
    // arrived replace the low bits, the others keep their old value.
    static uint8_t withCutBits(uint8_t old, const CutByte& cut);
    // Whether the authorisation bytes a copy begins with (TA1, TA2, E/S)
    // match the registers exactly, flag bits included.
    static bool authorizationMatches(std::span<const uint8_t> received, uint16_t ta, uint8_t es);

private:
    std::vector<uint8_t> memory_;
    MemoryFaults faults_;
};

// The bytes a chip answers with: queued bytes first, then one byte repeated
// until the next reset.
class Outbox {
public:
    void send(std::span<const uint8_t> bytes) { queue_.insert(queue_.end(), bytes.begin(), bytes.end()); }
    void send(uint8_t byte) { queue_.push_back(byte); }
    // Appends a CRC16 as it travels: complemented (zorvik::crc16 already is),
    // low byte first.
    void sendCrc16(uint16_t complementedCrc);
    void thenRepeat(uint8_t byte) { tail_ = byte; }
    uint8_t next();
    // Whether queued bytes are still to go.
    bool pending() const { return sent_ < queue_.size(); }
    void clear();

private:
    std::vector<uint8_t> queue_;
    size_t sent_ = 0;
    uint8_t tail_ = 0xFF;
};

}  // namespace kwsim
