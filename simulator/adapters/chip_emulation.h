// The USB adapter's chip emulation for G2 patrol readers. A G2 reader speaks
// no command protocol: the adapter poses as a 1-Wire chip that the reader
// touches, with an identity and a page 0 the host loads.
//
//   D9h rom[8]     load the emulated identity (ROM in wire order); ack
//   DAh page[32]   load the emulated page 0; ack
//   D4h            emulate a touch: the reader reads the chip as it reads
//                  any chip it touches; ack
//   D5h            emulate a data chip for download: the reader writes its
//                  memory into the emulated chip; ack, then the pages it
//                  copied come back as 37-byte blocks, in the order copied
//
// A block: status, the address of the copy (low byte first), n, the n + 1
// bytes copied, 0, and zeros up to 37 bytes. A reader that copies nothing
// leaves a single block with FFh in every byte after the status: the
// emulation's untouched buffer. Any new frame ends the stream.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "onewire/device.h"
#include "sim_time.h"

namespace kwsim {

// The chip a reader touches while the adapter poses as one: a DS1996-sized
// memory. Every access costs the time the 1-Wire exchange would take.
class EmulatedChip {
public:
    static constexpr size_t kPageSize = 32;
    static constexpr size_t kMemorySize = 8192;

    struct Copy {
        uint16_t address;
        std::vector<uint8_t> bytes;
    };

    explicit EmulatedChip(SimTime& time) : time_(time) {}

    // Reset and Read ROM.
    Rom readRom();
    // Reset, Skip ROM and Read Memory; beyond the end reads FFh.
    std::vector<uint8_t> read(uint16_t address, size_t length);
    // Reset, Skip ROM, Write Scratchpad and Copy Scratchpad: at most one
    // page, not across a page boundary (anything else is refused as the
    // scratchpad refuses it: nothing is copied).
    void write(uint16_t address, std::span<const uint8_t> bytes);

    // What the host loads.
    void setIdentity(const Rom& rom) { identity_ = rom; }
    void setPage0(std::span<const uint8_t, kPageSize> page);
    const Rom& identity() const { return identity_; }
    std::span<const uint8_t> memory() const { return memory_; }

    // The copies made since the last call, in order.
    std::vector<Copy> takeCopies();

private:
    void spendBytes(size_t bytes);

    SimTime& time_;
    Rom identity_{};
    std::array<uint8_t, kMemorySize> memory_{};
    std::vector<Copy> copies_;
};

// A reader that touches the chips the adapter emulates. G2 readers attach
// to the adapter as an AttachedReader that also implements this.
class EmulatedChipReader {
public:
    virtual ~EmulatedChipReader() = default;
    // D4h: the reader touches the chip as it touches any chip.
    virtual void touch(EmulatedChip& chip) = 0;
    // D5h: the reader writes its memory into the chip, if it takes it for a
    // data chip.
    virtual void dump(EmulatedChip& chip) = 0;
};

// The emulation's state in the adapter: the chip and the blocks of a
// download still to be sent.
class ChipEmulation {
public:
    static constexpr size_t kBlockSize = 37;
    using Block = std::array<uint8_t, kBlockSize>;

    explicit ChipEmulation(SimTime& time) : chip_(time) {}

    EmulatedChip& chip() { return chip_; }

    // Lets the reader dump into the chip and queues the blocks to send.
    void download(EmulatedChipReader* reader, uint32_t frame);
    bool streaming() const { return !blocks_.empty(); }
    // The next block and its index in the stream.
    Block nextBlock(uint32_t& index);
    uint32_t streamFrame() const { return frame_; }
    void endStream() { blocks_.clear(); }

private:
    EmulatedChip chip_;
    std::deque<Block> blocks_;
    uint32_t frame_ = 0;
    uint32_t sent_ = 0;
};

}  // namespace kwsim
