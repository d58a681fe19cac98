// DS1977: 32 KiB EEPROM in 64-byte pages behind a 64-byte scratchpad, with
// a read-access and a full-access password. Copying and reading memory
// draw more current than the bus resistor gives, so the master must hold
// the bus on strong pull-up right after the last password byte (and again
// after each page's CRC while reading); without it the chip answers FFh.
//
// Address map: 0000h-7FBFh memory pages; 7FC0h-7FC7h read-access and
// 7FC8h-7FCFh full-access password (write-only, read as FFh); 7FD0h the
// password control byte EPW (AAh = passwords checked); 7FD1h-7FFFh read as
// FFh and cannot be written.
//
// Choices where the part's behaviour is not known for certain:
// - Memory, passwords and EPW start as FFh (checking off), the version
//   as 1.
// - Write Scratchpad sets E = T when TA arrives; a reset that cuts a data
//   byte keeps the bits that arrived, points E at that byte and sets PF.
//   Power coming back sets PF and leaves the scratchpad FFh.
// - Every pull-up must last at least kMinPullupMs (copy, read, verify).
// - Read Memory does not touch TA or E/S; after the last page's CRC, and
//   for a start address beyond 7FFFh, the chip sends FFh.
// - Read Version answers only when the master sends 00h 00h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "onewire/chips.h"

namespace kwsim {

class Ds1977 : public MemoryChip {
public:
    using Password = std::array<uint8_t, 8>;

    static constexpr uint8_t kFamily = 0x37;
    static constexpr uint32_t kPageSize = 64;
    static constexpr uint32_t kMemorySize = 0x8000;
    static constexpr uint16_t kReadPasswordAddress = 0x7FC0;
    static constexpr uint16_t kFullPasswordAddress = 0x7FC8;
    static constexpr uint16_t kPasswordControlAddress = 0x7FD0;
    static constexpr uint8_t kPasswordsOn = 0xAA;
    static constexpr uint32_t kMinPullupMs = 5;

    explicit Ds1977(uint64_t serial48);
    explicit Ds1977(const Rom& rom);
    // A chip that checks the passwords given.
    Ds1977(uint64_t serial48, const Password& readPassword, const Password& fullPassword);

    void setPasswords(const Password& readPassword, const Password& fullPassword);
    // Writes EPW: AAh when on, 00h when off.
    void setPasswordChecking(bool on);
    bool passwordChecking() const;
    // The version Read Version reports, 0..7.
    void setVersion(uint8_t version) { version_ = version & 0x07; }

    // The registers as the chip holds them.
    uint16_t targetAddress() const { return ta_; }
    uint8_t endingStatus() const;
    std::span<const uint8_t, kPageSize> scratchpad() const { return scratchpad_; }

    void strongPullup(uint32_t ms) override;

protected:
    uint8_t functionOut() override;
    void functionIn(uint8_t line) override;
    void functionReset() override;
    void functionPowerUp() override;

private:
    enum class State { Command, Collect, WriteData, AwaitPullup, ReadPage, PageCrc, Answer };

    void beginCommand(uint8_t command);
    void collected();
    void writeScratchpadByte(uint8_t line);
    void copyScratchpad();
    Password receivedPassword(size_t from) const;
    Password passwordAt(uint16_t address) const;
    // Whether the password opens the chip for reading (full = false) or
    // for copying (full = true).
    bool accepts(const Password& password, bool full) const;
    uint8_t readPageByte();
    void answer(uint8_t repeated);
    uint8_t offset() const { return static_cast<uint8_t>(ta_ % kPageSize); }

    std::array<uint8_t, kPageSize> scratchpad_{};
    uint16_t ta_ = 0;
    uint8_t ending_ = 0;
    bool authorized_ = false;
    bool partial_ = false;
    uint8_t version_ = 1;

    State state_ = State::Command;
    uint8_t command_ = 0;
    size_t expected_ = 0;             // bytes Collect waits for
    std::vector<uint8_t> received_;   // what followed the command byte
    std::vector<uint8_t> crcBytes_;   // what the next CRC16 covers
    uint32_t writeOffset_ = 0;
    uint32_t readAddress_ = 0;
    bool granted_ = false;            // the pending pull-up completes a granted command
    Outbox outbox_;
};

}  // namespace kwsim
