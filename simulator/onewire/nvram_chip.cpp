#include "onewire/nvram_chip.h"

namespace kwsim {

namespace {

constexpr uint8_t kWriteScratchpad = 0x0F;
constexpr uint8_t kReadScratchpad = 0xAA;
constexpr uint8_t kCopyScratchpad = 0x55;
constexpr uint8_t kReadMemory = 0xF0;

constexpr uint8_t kAuthorizedBit = 0x80;
constexpr uint8_t kOverflowBit = 0x40;
constexpr uint8_t kPartialBit = 0x20;
constexpr uint32_t kLastOffset = NvramChip::kPageSize - 1;

}  // namespace

NvramChip::NvramChip(const Model& model, uint64_t serial48)
    : NvramChip(model, romFor(model.family, serial48)) {}

NvramChip::NvramChip(const Model& model, const Rom& rom)
    : MemoryChip(rom, model.pages * kPageSize, kPageSize, 0x00) {
    scratchpad_.fill(0xFF);
}

uint8_t NvramChip::endingStatus() const {
    return static_cast<uint8_t>((authorized_ ? kAuthorizedBit : 0) | (overflow_ ? kOverflowBit : 0) |
                                (partial_ ? kPartialBit : 0) | ending_);
}

uint8_t NvramChip::functionOut() {
    switch (state_) {
        case State::ReadMemory:
            if (readAddress_ >= size()) return 0xFF;
            return faults().onWire(readCell(readAddress_++));
        case State::Answer:
            return outbox_.next();
        default:
            return 0xFF;  // listening
    }
}

void NvramChip::functionIn(uint8_t line) {
    switch (state_) {
        case State::Command:
            beginCommand(line);
            return;
        case State::WriteAddress:
            if (!collect(line, 2)) return;
            ta_ = static_cast<uint16_t>(received_[0] | received_[1] << 8);
            // A new write withdraws any earlier authorisation.
            authorized_ = overflow_ = partial_ = false;
            ending_ = offset();
            writeOffset_ = offset();
            state_ = State::WriteData;
            return;
        case State::WriteData:
            writeScratchpadByte(line);
            return;
        case State::CopyAuthorization:
            if (!collect(line, 3)) return;
            copyScratchpad();
            state_ = State::Answer;
            return;
        case State::ReadAddress:
            if (!collect(line, 2)) return;
            // Read Memory loads TA but leaves E/S alone.
            ta_ = static_cast<uint16_t>(received_[0] | received_[1] << 8);
            readAddress_ = ta_;
            state_ = State::ReadMemory;
            return;
        case State::ReadMemory:
        case State::Answer:
            return;  // the chip is sending; the line carries its own bytes
    }
}

void NvramChip::functionReset() {
    const CutByte& cut = cutByte();
    if (state_ == State::WriteData && cut.bits > 0) {
        if (writeOffset_ <= kLastOffset) {
            scratchpad_[writeOffset_] = withCutBits(scratchpad_[writeOffset_], cut);
            ending_ = static_cast<uint8_t>(writeOffset_);
            partial_ = true;
        } else {
            overflow_ = true;
        }
    }
    state_ = State::Command;
    received_.clear();
    outbox_.clear();
}

void NvramChip::beginCommand(uint8_t command) {
    received_.clear();
    outbox_.clear();
    switch (command) {
        case kWriteScratchpad:
            state_ = State::WriteAddress;
            return;
        case kReadScratchpad: {
            const uint8_t head[] = {static_cast<uint8_t>(ta_), static_cast<uint8_t>(ta_ >> 8), endingStatus()};
            outbox_.send(head);
            // From T to the end of the scratchpad, not only to E.
            outbox_.send(std::span<const uint8_t>(scratchpad_).subspan(offset()));
            state_ = State::Answer;
            return;
        }
        case kCopyScratchpad:
            state_ = State::CopyAuthorization;
            return;
        case kReadMemory:
            state_ = State::ReadAddress;
            return;
        default:
            state_ = State::Answer;  // not a command of this chip: silent until reset
            return;
    }
}

bool NvramChip::collect(uint8_t line, size_t count) {
    received_.push_back(line);
    return received_.size() == count;
}

void NvramChip::writeScratchpadByte(uint8_t line) {
    if (writeOffset_ > kLastOffset) {
        overflow_ = true;  // E stays at 1Fh and the byte is dropped
        return;
    }
    scratchpad_[writeOffset_] = line;
    ending_ = static_cast<uint8_t>(writeOffset_++);
}

void NvramChip::copyScratchpad() {
    // The master proves it read the registers.
    if (!authorizationMatches(received_, ta_, endingStatus())) {
        outbox_.thenRepeat(0xFF);
        return;
    }
    authorized_ = true;
    const uint32_t pageBase = ta_ - offset();
    for (uint32_t i = offset(); i <= ending_; ++i) store(pageBase + i, scratchpad_[i]);
    outbox_.thenRepeat(0x00);
}

}  // namespace kwsim
