#include "onewire/ds1982.h"

#include "foundation/crc.h"

namespace kwsim {

namespace {

constexpr uint8_t kReadMemory = 0xF0;
constexpr uint8_t kWriteMemory = 0x0F;

}  // namespace

Ds1982::Ds1982(uint64_t serial48) : Ds1982(romFor(kFamily, serial48)) {}

// Unprogrammed EPROM reads all ones.
Ds1982::Ds1982(const Rom& rom) : MemoryChip(rom, kMemorySize, kPageSize, 0xFF) {}

void Ds1982::programPulse() {
    if (state_ != State::AwaitPulse) return;
    // The pulse can only clear bits; a second pulse changes nothing more.
    store(address_, memory()[address_] & pending_);
}

uint8_t Ds1982::functionOut() {
    switch (state_) {
        case State::ReadHeaderCrc: {
            const uint8_t headerCrc = crc_;
            crc_ = 0;  // the data CRC starts afresh
            state_ = State::ReadData;
            return headerCrc;
        }
        case State::ReadData: {
            const uint8_t value = readCell(address_++);
            crc_ = zorvik::crc8Update(crc_, value);
            if (address_ == kMemorySize) {
                outbox_.send(crc_);
                answer(0xFF);
            }
            return faults().onWire(value);
        }
        case State::WriteCrc:
            state_ = State::AwaitPulse;
            return crc_;
        case State::AwaitPulse:
            // The master reads the byte back, programmed or not.
            state_ = State::ReadBack;
            return memory()[address_];
        case State::Answer:
            return outbox_.next();
        default:
            return 0xFF;  // listening
    }
}

void Ds1982::functionIn(uint8_t line) {
    switch (state_) {
        case State::Command:
            command_ = line;
            received_.clear();
            if (command_ == kReadMemory || command_ == kWriteMemory) {
                state_ = State::Address;
            } else {
                answer(0xFF);
            }
            return;
        case State::Address:
            received_.push_back(line);
            if (received_.size() == 2) startAt(command_);
            return;
        case State::WriteData:
            pending_ = line;
            crc_ = zorvik::crc8Update(crc_, line);
            state_ = State::WriteCrc;
            return;
        case State::ReadBack:
            // The chip moves on and seeds the next byte's CRC with the new
            // address.
            ++address_;
            crc_ = static_cast<uint8_t>(address_);
            if (address_ == kMemorySize) {
                answer(0xFF);
            } else {
                state_ = State::WriteData;
            }
            return;
        default:
            return;  // the chip is sending
    }
}

void Ds1982::functionReset() {
    state_ = State::Command;
    received_.clear();
    outbox_.clear();
}

void Ds1982::startAt(uint8_t command) {
    address_ = static_cast<uint32_t>(received_[0] | received_[1] << 8);
    if (address_ >= kMemorySize) {
        answer(0xFF);
        return;
    }
    const uint8_t header[] = {command, received_[0], received_[1]};
    crc_ = zorvik::crc8(header);
    // Read Memory answers this CRC at once; for Write Memory it goes on
    // over the first data byte.
    state_ = command == kReadMemory ? State::ReadHeaderCrc : State::WriteData;
}

void Ds1982::answer(uint8_t repeated) {
    outbox_.thenRepeat(repeated);
    state_ = State::Answer;
}

}  // namespace kwsim
