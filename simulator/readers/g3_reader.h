// A third-generation patrol reader on the USB adapter. The adapter relays
// its framed commands (30h) and its EEPROM stream (31h); the reader keeps
//
// - a 128-byte settings memory (internal EEPROM), read and written eight
//   bytes at a time;
// - a PCF8563-like clock: seven BCD registers that run on simulated time
//   while they hold a valid date and stand still otherwise;
// - two 64 KiB event banks in data format 07, filled from bank 0 address 0
//   on; its event count is the number of used bytes + 1 (0 when empty),
//   with bit 16 answered as the bank;
// - its firmware version and a flag for the start of a firmware upgrade.
//
// A relayed frame is the command, eleven argument bytes and the checksum
// (the two's complement of the 8-bit sum of command and arguments). The
// answer has 16 bytes: the command, a command-specific byte, eleven answer
// bytes (write-type commands echo request bytes 4 to 14 there), the 16-bit
// sum of bytes 0 to 12 (low byte first) and the link flag. A frame with a
// wrong checksum or an unknown command is answered with FFh in byte 0 and
// nothing is carried out.
//
//   01h  firmware version in byte 1
//   06h  close the session (echo)
//   10h  n-1, 0, addr, data[8]: write n settings bytes (echo)
//   11h  n-1, 0, addr: byte 2 n-1, byte 3 addr, bytes 4.. the n bytes
//   20h  55h x3, sec min hour day weekday month year, 55h: set the clock (echo)
//   21h  bytes 4 to 10 the clock registers
//   40h  01h ...: delete all data (echo)
//   41h  bytes 4, 5 the event count (low byte first), byte 6 the bank
//   80h  n-1, addr high, addr low, data[8]: write n bytes of bank 0 (echo)
//   81h  ten bytes, guard, marker: start the firmware upgrade (echo); the
//        guard is the frame's checksum (taken with the guard byte 0) plus
//        the guard offset, and the marker stands where the checksum would
//
// The stream request carries the address high byte, the address low byte
// with the bank in bit 0, and a page count (0 = 256). Each 64-byte page
// comes as a 69-byte block: the two address bytes as asked, the page, the
// 16-bit sum of bytes 0 to 65 (low byte first) and the link flag.
//
// A lost link (a fault) stays lost until the adapter's next C0h handshake:
// meanwhile every answer carries only the link flag and nothing is carried
// out. A block "not ready" is sent as 69 bytes FFh (link flag aside), and
// the real block follows it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "adapters/kwu_firmware.h"
#include "foundation/secrets.h"
#include "sim_time.h"

namespace kwsim {

struct G3ReaderConfig {
    uint8_t firmware = 2;
    std::array<uint8_t, 128> settings{};
    double clock = 0;              // the clock's date-time when the reader is built
    std::vector<uint8_t> events;   // event memory from bank 0 address 0 on
    // What the start-upgrade frame carries in place of its checksum.
    zorvik::G3UpgradeGuard upgradeGuard = zorvik::g3UpgradeGuardDefault();
};

class G3Reader final : public AttachedReader {
public:
    static constexpr uint8_t kGeneration = 3;
    static constexpr size_t kAnswerSize = 16;
    static constexpr size_t kRelayedSize = 13;
    static constexpr size_t kBlockSize = 69;
    static constexpr size_t kPageSize = 64;
    static constexpr size_t kBankSize = 65536;
    static constexpr size_t kSettingsSize = 128;
    static constexpr size_t kClockSize = 7;
    // Most event bytes: the count (used + 1) must keep its bank in bit 16.
    static constexpr size_t kMaxEvents = 2 * kBankSize - 2;
    // Time the reader takes to fetch a page from its event memory.
    static constexpr uint32_t kPageMillis = 1;

    // Throws std::invalid_argument for more than kMaxEvents event bytes.
    G3Reader(SimTime& time, G3ReaderConfig config);

    uint8_t generation() const override { return kGeneration; }
    void handshake() override { linkLost_ = false; }
    void relay(std::span<const uint8_t> relayed, std::span<uint8_t> answer, const FaultHits& hits) override;
    bool startStream(std::span<const uint8_t> args) override;
    bool streamBlock(std::span<uint8_t> block, const FaultHits& hits) override;
    uint32_t pageMillis() const override { return kPageMillis; }

    std::array<uint8_t, kSettingsSize>& settings() { return settings_; }
    std::span<const uint8_t> bank(size_t index) const {
        return std::span<const uint8_t>(memory_).subspan(index * kBankSize, kBankSize);
    }
    uint32_t usedBytes() const { return used_; }
    uint8_t firmware() const { return firmware_; }
    // The registers as a clock read would answer them now.
    std::array<uint8_t, kClockSize> clockRegisters();
    // Sets the registers as the set-clock command does (any bytes at all).
    void setClockRegisters(std::span<const uint8_t, kClockSize> registers);
    bool linkLost() const { return linkLost_; }
    uint32_t sessionsClosed() const { return sessionsClosed_; }
    uint32_t deletions() const { return deletions_; }
    bool upgradeStarted() const { return upgradeStarted_; }

private:
    bool frameRight(std::span<const uint8_t> relayed) const;
    bool carryOut(std::span<const uint8_t> r, std::span<uint8_t> answer);
    void eventCount(std::span<uint8_t> answer) const;

    SimTime& time_;
    uint8_t firmware_;
    zorvik::G3UpgradeGuard upgradeGuard_;
    std::array<uint8_t, kSettingsSize> settings_;
    std::vector<uint8_t> memory_;  // both banks
    uint32_t used_;
    std::array<uint8_t, kClockSize> clock_{};
    uint64_t clockSetAt_ = 0;  // SimTime micros when the registers were set
    bool linkLost_ = false;
    uint32_t sessionsClosed_ = 0;
    uint32_t deletions_ = 0;
    bool upgradeStarted_ = false;

    // The EEPROM stream.
    uint16_t streamAddress_ = 0;
    uint8_t streamBank_ = 0;
    uint32_t pagesLeft_ = 0;
    uint32_t notReadyLeft_ = 0;
};

}  // namespace kwsim
