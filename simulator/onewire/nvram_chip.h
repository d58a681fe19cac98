// DS1995 and DS1996: battery-backed SRAM in 32-byte pages, written through
// a 32-byte scratchpad. The chip keeps a target address TA and an ending
// offset/status register E/S (AA authorisation accepted, OF overflow,
// PF partial byte, E ending offset).
//
// Choices where the parts' behaviour is not known for certain:
// - The scratchpad starts as FFh, memory as 00h.
// - Write Scratchpad sets E = T when TA arrives, so with no data byte E/S
//   reads as if byte T had been written.
// - A reset that cuts a data byte of Write Scratchpad leaves the bits that
//   arrived in the scratchpad byte (its other bits keep their old value),
//   points E at that byte and sets PF; a cut byte past 1Fh sets OF instead.
// - After a successful copy the chip sends 00h until reset; after a refused
//   one, FFh.
// - Read Memory from an address beyond the memory sends FFh.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "onewire/chips.h"

namespace kwsim {

class NvramChip : public MemoryChip {
public:
    struct Model {
        uint8_t family;
        uint32_t pages;
    };
    static constexpr Model kDs1995{0x0A, 64};
    static constexpr Model kDs1996{0x0C, 256};
    static constexpr uint32_t kPageSize = 32;

    NvramChip(const Model& model, uint64_t serial48);
    NvramChip(const Model& model, const Rom& rom);

    // The registers as the chip holds them.
    uint16_t targetAddress() const { return ta_; }
    uint8_t endingStatus() const;
    std::span<const uint8_t, kPageSize> scratchpad() const { return scratchpad_; }

protected:
    uint8_t functionOut() override;
    void functionIn(uint8_t line) override;
    void functionReset() override;

private:
    enum class State { Command, WriteAddress, WriteData, CopyAuthorization, ReadAddress, ReadMemory, Answer };

    void beginCommand(uint8_t command);
    // Collects line into received_; true once count bytes are in.
    bool collect(uint8_t line, size_t count);
    void writeScratchpadByte(uint8_t line);
    void copyScratchpad();
    uint8_t offset() const { return static_cast<uint8_t>(ta_ % kPageSize); }

    std::array<uint8_t, kPageSize> scratchpad_{};
    uint16_t ta_ = 0;
    uint8_t ending_ = 0;
    bool authorized_ = false;
    bool overflow_ = false;
    bool partial_ = false;

    State state_ = State::Command;
    std::vector<uint8_t> received_;
    uint32_t writeOffset_ = 0;  // next scratchpad offset Write Scratchpad fills
    uint32_t readAddress_ = 0;
    Outbox outbox_;
};

}  // namespace kwsim
