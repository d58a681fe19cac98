#include "readers/g3_reader.h"

#include <algorithm>
#include <stdexcept>

#include "devices/g3_clock.h"

namespace kwsim {

namespace {

enum Command : uint8_t {
    kFirmwareVersion = 0x01,
    kCloseSession = 0x06,
    kWriteSettings = 0x10,
    kReadSettings = 0x11,
    kSetClock = 0x20,
    kReadClock = 0x21,
    kDeleteAll = 0x40,
    kEventCount = 0x41,
    kWriteMemory = 0x80,
    kStartUpgrade = 0x81,
};

constexpr uint8_t kRefused = 0xFF;
constexpr uint8_t kDeleteConfirm = 0x01;
constexpr uint8_t kLinkFlag = 0x01;
constexpr uint8_t kErased = 0xFF;
constexpr size_t kMostDataBytes = 8;
// Relayed bytes by their place in the host's request (relayed[i] is request
// byte i + 2).
constexpr size_t kCount = 1;     // request byte 3: count - 1
constexpr size_t kAddress = 3;   // request byte 5
constexpr size_t kData = 4;      // request bytes 6..13
constexpr size_t kEcho = 2;      // answer bytes 2..12 echo request bytes 4..14
constexpr size_t kGuardAt = 11;  // request byte 13 of the start-upgrade frame
constexpr size_t kSumAt = 13;
constexpr size_t kLinkAt = 15;
constexpr size_t kClockAt = 4;   // clock registers in the set request and the read answer
constexpr size_t kBlockSumAt = 66;
constexpr size_t kBlockLinkAt = 68;
constexpr double kMicrosPerDay = 86'400'000'000.0;

uint16_t sum16(std::span<const uint8_t> bytes) {
    uint16_t sum = 0;
    for (uint8_t byte : bytes) sum = static_cast<uint16_t>(sum + byte);
    return sum;
}

bool checksumRight(std::span<const uint8_t> relayed) {
    return static_cast<uint8_t>(sum16(relayed)) == 0;
}

}  // namespace

G3Reader::G3Reader(SimTime& time, G3ReaderConfig config)
    : time_(time),
      firmware_(config.firmware),
      upgradeGuard_(config.upgradeGuard),
      settings_(config.settings),
      memory_(2 * kBankSize, kErased),
      used_(static_cast<uint32_t>(config.events.size())) {
    if (config.events.size() > kMaxEvents) throw std::invalid_argument("more event bytes than two banks count");
    std::copy(config.events.begin(), config.events.end(), memory_.begin());
    zorvik::encodeG3Clock(config.clock, clock_);
    clockSetAt_ = time_.nowMicros();
}

std::array<uint8_t, G3Reader::kClockSize> G3Reader::clockRegisters() {
    const std::optional<double> set = zorvik::decodeG3Clock(clock_);
    // An impossible date in the registers does not count on.
    if (!set) return clock_;
    const uint64_t seconds = (time_.nowMicros() - clockSetAt_) / 1'000'000;
    // Half a millisecond over the whole second, which the registers drop,
    // keeps the sum's rounding from losing a second.
    std::array<uint8_t, kClockSize> now{};
    zorvik::encodeG3Clock(*set + (static_cast<double>(seconds) * 1e6 + 500.0) / kMicrosPerDay, now);
    return now;
}

void G3Reader::setClockRegisters(std::span<const uint8_t, kClockSize> registers) {
    std::copy(registers.begin(), registers.end(), clock_.begin());
    clockSetAt_ = time_.nowMicros();
}

void G3Reader::relay(std::span<const uint8_t> relayed, std::span<uint8_t> answer, const FaultHits& hits) {
    if (hits.has(FaultKind::LinkLoss)) linkLost_ = true;
    if (linkLost_ || relayed.size() != kRelayedSize || answer.size() != kAnswerSize) {
        answer[answer.size() - 1] = kLinkFlag;
        return;
    }
    if (frameRight(relayed) && hits.has(FaultKind::LostWrite)) {
        answer[0] = relayed[0];
        std::copy(relayed.begin() + kEcho, relayed.end(), answer.begin() + kEcho);
    } else if (!frameRight(relayed) || !carryOut(relayed, answer)) {
        std::fill(answer.begin(), answer.end(), 0);
        answer[0] = kRefused;
    }
    answer[kEcho] = static_cast<uint8_t>(answer[kEcho] + hits.total(FaultKind::WrongEcho));
    const uint16_t sum = sum16(answer.first(kSumAt));
    answer[kSumAt] = static_cast<uint8_t>(sum);
    answer[kSumAt + 1] = static_cast<uint8_t>(sum >> 8);
    answer[kLinkAt] = 0;
}

bool G3Reader::frameRight(std::span<const uint8_t> relayed) const {
    if (relayed[0] != kStartUpgrade) return checksumRight(relayed);
    const auto checksum = static_cast<uint8_t>(0x100 - sum16(relayed.first(kGuardAt)));
    return relayed[kGuardAt] == static_cast<uint8_t>(checksum + upgradeGuard_.offset) &&
           relayed[kGuardAt + 1] == upgradeGuard_.marker;
}

bool G3Reader::carryOut(std::span<const uint8_t> r, std::span<uint8_t> answer) {
    const uint8_t command = r[0];
    const size_t count = size_t{r[kCount]} + 1;
    answer[0] = command;
    const auto echo = [&] { std::copy(r.begin() + kEcho, r.end(), answer.begin() + kEcho); };
    switch (command) {
        case kFirmwareVersion:
            answer[1] = firmware_;
            return true;
        case kCloseSession:
            ++sessionsClosed_;
            echo();
            return true;
        case kWriteSettings:
            if (count > kMostDataBytes) return false;
            for (size_t i = 0; i < count; ++i) settings_[(r[kAddress] + i) % kSettingsSize] = r[kData + i];
            echo();
            return true;
        case kReadSettings:
            if (count > kMostDataBytes) return false;
            answer[2] = r[kCount];
            answer[3] = r[kAddress];
            for (size_t i = 0; i < count; ++i) answer[4 + i] = settings_[(r[kAddress] + i) % kSettingsSize];
            return true;
        case kSetClock:
            setClockRegisters(r.subspan(kClockAt).first<kClockSize>());
            echo();
            return true;
        case kReadClock: {
            const auto registers = clockRegisters();
            std::copy(registers.begin(), registers.end(), answer.begin() + kClockAt);
            return true;
        }
        case kDeleteAll:
            if (r[kCount] != kDeleteConfirm) return false;
            std::fill(memory_.begin(), memory_.end(), kErased);
            used_ = 0;
            ++deletions_;
            echo();
            return true;
        case kEventCount:
            eventCount(answer);
            return true;
        case kWriteMemory: {
            if (count > kMostDataBytes) return false;
            const size_t address = size_t{r[2]} << 8 | r[3];
            for (size_t i = 0; i < count; ++i) memory_[(address + i) % kBankSize] = r[kData + i];
            echo();
            return true;
        }
        case kStartUpgrade:
            upgradeStarted_ = true;
            echo();
            return true;
        default:
            return false;
    }
}

void G3Reader::eventCount(std::span<uint8_t> answer) const {
    const uint32_t count = used_ == 0 ? 0 : used_ + 1;
    answer[4] = static_cast<uint8_t>(count);
    answer[5] = static_cast<uint8_t>(count >> 8);
    answer[6] = static_cast<uint8_t>(count >> 16);
}

bool G3Reader::startStream(std::span<const uint8_t> args) {
    if (linkLost_ || args.size() != 3) return false;
    streamAddress_ = static_cast<uint16_t>(args[0] << 8 | (args[1] & 0xFE));
    streamBank_ = args[1] & 1;
    pagesLeft_ = args[2] == 0 ? 256 : args[2];
    notReadyLeft_ = 0;
    return true;
}

bool G3Reader::streamBlock(std::span<uint8_t> block, const FaultHits& hits) {
    if (hits.has(FaultKind::LinkLoss)) linkLost_ = true;
    if (linkLost_ || pagesLeft_ == 0 || block.size() != kBlockSize) {
        block[block.size() - 1] = kLinkFlag;
        return false;
    }
    if (const uint32_t notReady = hits.total(FaultKind::NotReady); notReady > 0) notReadyLeft_ = notReady;
    if (notReadyLeft_ > 0) {
        --notReadyLeft_;
        std::fill(block.begin(), block.begin() + kBlockLinkAt, 0xFF);
        block[kBlockLinkAt] = 0;
        return true;
    }
    const auto address = static_cast<uint16_t>(streamAddress_ + hits.total(FaultKind::WrongAddress));
    block[0] = static_cast<uint8_t>(address >> 8);
    block[1] = static_cast<uint8_t>((address & 0xFE) | streamBank_);
    const auto page = memory_.begin() + static_cast<std::ptrdiff_t>(streamBank_ * kBankSize + streamAddress_);
    std::copy(page, page + kPageSize, block.begin() + 2);
    const auto sum = static_cast<uint16_t>(sum16(block.first(kBlockSumAt)) + hits.total(FaultKind::WrongSum));
    block[kBlockSumAt] = static_cast<uint8_t>(sum);
    block[kBlockSumAt + 1] = static_cast<uint8_t>(sum >> 8);
    block[kBlockLinkAt] = 0;
    streamAddress_ = static_cast<uint16_t>(streamAddress_ + kPageSize);
    --pagesLeft_;
    return pagesLeft_ > 0;
}

}  // namespace kwsim
