// DS1982: 128 bytes of add-only EPROM (4 pages of 32 bytes). Bits only go
// from 1 to 0, each byte under a programming pulse. Every answer is guarded
// by a CRC8.
//
// Not modelled: the 8-byte status memory (page write protection and page
// redirection, Read Status AAh, Write Status 55h) and Read Data/Generate
// CRC8 C3h; the chip treats those commands as unknown and stays silent.
// Choices where the part's behaviour is not known for certain:
// - A start address beyond 7Fh: the chip stays silent (FFh) for Read and
//   Write Memory alike.
// - Without a programming pulse the read-back shows the byte unchanged and
//   the write goes on at the next address.
#pragma once

#include <cstdint>
#include <vector>

#include "onewire/chips.h"

namespace kwsim {

class Ds1982 : public MemoryChip {
public:
    static constexpr uint8_t kFamily = 0x09;
    static constexpr uint32_t kMemorySize = 128;
    static constexpr uint32_t kPageSize = 32;

    explicit Ds1982(uint64_t serial48);
    explicit Ds1982(const Rom& rom);

    void programPulse() override;

protected:
    uint8_t functionOut() override;
    void functionIn(uint8_t line) override;
    void functionReset() override;

private:
    enum class State { Command, Address, ReadHeaderCrc, ReadData, WriteData, WriteCrc, AwaitPulse, ReadBack, Answer };

    void startAt(uint8_t command);
    void answer(uint8_t repeated);

    State state_ = State::Command;
    uint8_t command_ = 0;
    std::vector<uint8_t> received_;
    uint32_t address_ = 0;
    uint8_t crc_ = 0;
    uint8_t pending_ = 0xFF;  // the data byte a programming pulse writes
    Outbox outbox_;
};

}  // namespace kwsim
