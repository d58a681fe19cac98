#include "onewire/ds1977.h"

#include <algorithm>

#include "foundation/crc.h"

namespace kwsim {

namespace {

constexpr uint8_t kWriteScratchpad = 0x0F;
constexpr uint8_t kReadScratchpad = 0xAA;
constexpr uint8_t kCopyScratchpadWithPassword = 0x99;
constexpr uint8_t kReadMemoryWithPassword = 0x69;
constexpr uint8_t kVerifyPassword = 0xC3;
constexpr uint8_t kReadVersion = 0xCC;

constexpr uint8_t kAuthorizedBit = 0x80;
constexpr uint8_t kPartialBit = 0x40;
constexpr uint32_t kLastOffset = Ds1977::kPageSize - 1;
constexpr uint8_t kSuccess = 0xAA;
constexpr uint8_t kFailure = 0xFF;
constexpr size_t kPasswordSize = std::tuple_size_v<Ds1977::Password>;

uint16_t addressOf(const std::vector<uint8_t>& received) {
    return static_cast<uint16_t>(received[0] | received[1] << 8);
}

}  // namespace

Ds1977::Ds1977(uint64_t serial48) : Ds1977(romFor(kFamily, serial48)) {}

Ds1977::Ds1977(const Rom& rom) : MemoryChip(rom, kMemorySize, kPageSize, 0xFF) {
    scratchpad_.fill(0xFF);
}

Ds1977::Ds1977(uint64_t serial48, const Password& readPassword, const Password& fullPassword)
    : Ds1977(serial48) {
    setPasswords(readPassword, fullPassword);
    setPasswordChecking(true);
}

void Ds1977::setPasswords(const Password& readPassword, const Password& fullPassword) {
    load(kReadPasswordAddress, readPassword);
    load(kFullPasswordAddress, fullPassword);
}

void Ds1977::setPasswordChecking(bool on) {
    load(kPasswordControlAddress, {on ? kPasswordsOn : uint8_t{0x00}});
}

bool Ds1977::passwordChecking() const {
    return memory()[kPasswordControlAddress] == kPasswordsOn;
}

uint8_t Ds1977::endingStatus() const {
    return static_cast<uint8_t>((authorized_ ? kAuthorizedBit : 0) | (partial_ ? kPartialBit : 0) | ending_);
}

void Ds1977::strongPullup(uint32_t ms) {
    if (state_ != State::AwaitPullup) return;
    if (!granted_ || ms < kMinPullupMs) {
        answer(kFailure);
        return;
    }
    switch (command_) {
        case kCopyScratchpadWithPassword:
            copyScratchpad();
            answer(kSuccess);
            return;
        case kReadMemoryWithPassword:
            state_ = State::ReadPage;
            return;
        default:  // Verify Password
            answer(kSuccess);
            return;
    }
}

uint8_t Ds1977::functionOut() {
    switch (state_) {
        case State::AwaitPullup:
            // The master reads before powering the chip: the command fails.
            answer(kFailure);
            return outbox_.next();
        case State::ReadPage:
            return readPageByte();
        case State::PageCrc: {
            const uint8_t byte = outbox_.next();
            if (outbox_.pending()) return byte;
            if (readAddress_ >= kMemorySize) {
                answer(kFailure);
            } else {
                // The next page needs the pull-up again.
                crcBytes_.clear();
                granted_ = true;
                state_ = State::AwaitPullup;
            }
            return byte;
        }
        case State::Answer:
            return outbox_.next();
        default:
            return 0xFF;  // listening
    }
}

void Ds1977::functionIn(uint8_t line) {
    switch (state_) {
        case State::Command:
            beginCommand(line);
            return;
        case State::Collect:
            received_.push_back(line);
            if (received_.size() == expected_) collected();
            return;
        case State::WriteData:
            writeScratchpadByte(line);
            return;
        default:
            return;  // the chip is sending or waiting for power
    }
}

void Ds1977::functionReset() {
    const CutByte& cut = cutByte();
    if (state_ == State::WriteData && cut.bits > 0) {
        scratchpad_[writeOffset_] = withCutBits(scratchpad_[writeOffset_], cut);
        ending_ = static_cast<uint8_t>(writeOffset_);
        partial_ = true;
    }
    state_ = State::Command;
    received_.clear();
    crcBytes_.clear();
    outbox_.clear();
}

void Ds1977::functionPowerUp() {
    functionReset();
    scratchpad_.fill(0xFF);
    partial_ = true;
}

void Ds1977::beginCommand(uint8_t command) {
    command_ = command;
    received_.clear();
    crcBytes_.assign({command});
    outbox_.clear();
    state_ = State::Collect;
    switch (command) {
        case kWriteScratchpad:
            expected_ = 2;
            return;
        case kReadScratchpad: {
            const uint8_t head[] = {static_cast<uint8_t>(ta_), static_cast<uint8_t>(ta_ >> 8), endingStatus()};
            crcBytes_.insert(crcBytes_.end(), std::begin(head), std::end(head));
            crcBytes_.insert(crcBytes_.end(), scratchpad_.begin() + offset(), scratchpad_.end());
            outbox_.send(std::span<const uint8_t>(crcBytes_).subspan(1));
            outbox_.sendCrc16(zorvik::crc16(crcBytes_));
            state_ = State::Answer;
            return;
        }
        case kCopyScratchpadWithPassword:
            expected_ = 3 + kPasswordSize;
            return;
        case kReadMemoryWithPassword:
        case kVerifyPassword:
            expected_ = 2 + kPasswordSize;
            return;
        case kReadVersion:
            expected_ = 2;
            return;
        default:
            answer(kFailure);  // not a command of this chip
            return;
    }
}

void Ds1977::collected() {
    const uint16_t address = addressOf(received_);
    switch (command_) {
        case kWriteScratchpad:
            ta_ = address;
            // A new write withdraws any earlier authorisation.
            authorized_ = partial_ = false;
            ending_ = offset();
            writeOffset_ = offset();
            crcBytes_.insert(crcBytes_.end(), received_.begin(), received_.end());
            state_ = State::WriteData;
            return;
        case kCopyScratchpadWithPassword:
            granted_ = authorizationMatches(received_, ta_, endingStatus()) && accepts(receivedPassword(3), true);
            state_ = State::AwaitPullup;
            return;
        case kReadMemoryWithPassword:
            granted_ = address < kMemorySize && accepts(receivedPassword(2), false);
            readAddress_ = address;
            // The first page's CRC covers command and address, never the
            // password.
            crcBytes_.insert(crcBytes_.end(), received_.begin(), received_.begin() + 2);
            state_ = State::AwaitPullup;
            return;
        case kVerifyPassword:
            // Checked even while EPW is off.
            granted_ = (address == kReadPasswordAddress || address == kFullPasswordAddress) &&
                       receivedPassword(2) == passwordAt(address);
            state_ = State::AwaitPullup;
            return;
        case kReadVersion:
            if (received_[0] == 0x00 && received_[1] == 0x00) {
                const auto version = static_cast<uint8_t>(version_ << 5);
                outbox_.send(version);
                outbox_.send(version);
            }
            answer(kFailure);
            return;
        default:
            answer(kFailure);
            return;
    }
}

void Ds1977::writeScratchpadByte(uint8_t line) {
    scratchpad_[writeOffset_] = line;
    ending_ = static_cast<uint8_t>(writeOffset_);
    crcBytes_.push_back(line);
    if (writeOffset_ < kLastOffset) {
        ++writeOffset_;
        return;
    }
    // The scratchpad is full: the chip proves what it received.
    outbox_.sendCrc16(zorvik::crc16(crcBytes_));
    answer(kFailure);
}

void Ds1977::copyScratchpad() {
    authorized_ = true;
    const uint32_t pageBase = ta_ - offset();
    for (uint32_t i = offset(); i <= ending_; ++i) {
        const uint32_t address = pageBase + i;
        // EPW is the last writable byte; the passwords are written here too.
        if (address <= kPasswordControlAddress) store(address, scratchpad_[i]);
    }
}

Ds1977::Password Ds1977::receivedPassword(size_t from) const {
    Password password{};
    std::copy_n(received_.begin() + static_cast<std::ptrdiff_t>(from), password.size(), password.begin());
    return password;
}

Ds1977::Password Ds1977::passwordAt(uint16_t address) const {
    Password password{};
    std::copy_n(memory().begin() + address, password.size(), password.begin());
    return password;
}

bool Ds1977::accepts(const Password& password, bool full) const {
    if (!passwordChecking()) return true;
    return password == passwordAt(kFullPasswordAddress) || (!full && password == passwordAt(kReadPasswordAddress));
}

uint8_t Ds1977::readPageByte() {
    const uint32_t address = readAddress_++;
    // The passwords and the bytes after EPW never leave the chip.
    const bool hidden = (address >= kReadPasswordAddress && address < kPasswordControlAddress) ||
                        address > kPasswordControlAddress;
    const uint8_t value = hidden ? 0xFF : readCell(address);
    crcBytes_.push_back(value);
    if (readAddress_ % kPageSize == 0) {
        outbox_.clear();
        outbox_.sendCrc16(zorvik::crc16(crcBytes_));
        state_ = State::PageCrc;
    }
    return faults().onWire(value);
}

void Ds1977::answer(uint8_t repeated) {
    outbox_.thenRepeat(repeated);
    state_ = State::Answer;
}

}  // namespace kwsim
