#include "adapters/chip_emulation.h"

#include <algorithm>

#include "onewire/bus.h"

namespace kwsim {

namespace {

// Bytes of the 1-Wire exchanges around the data (ROM command, memory
// command, target address; for a copy also the scratchpad read-back with
// its address and status, and the copy command with the three
// authorisation bytes and the chip's answer).
constexpr size_t kReadOverhead = 1 + 1 + 2;
constexpr size_t kWriteOverhead = (1 + 1 + 2) + (1 + 1 + 3) + (1 + 1 + 3 + 1);
constexpr int kWriteResets = 3;

}  // namespace

void EmulatedChip::spendBytes(size_t bytes) { time_.spendMicros(bytes * 8 * Bus::kSlotMicros); }

Rom EmulatedChip::readRom() {
    time_.spendMicros(Bus::kResetMicros);
    spendBytes(1 + identity_.size());
    return identity_;
}

std::vector<uint8_t> EmulatedChip::read(uint16_t address, size_t length) {
    time_.spendMicros(Bus::kResetMicros);
    spendBytes(kReadOverhead + length);
    std::vector<uint8_t> bytes(length, 0xFF);
    for (size_t i = 0; i < length && address + i < memory_.size(); ++i) bytes[i] = memory_[address + i];
    return bytes;
}

void EmulatedChip::write(uint16_t address, std::span<const uint8_t> bytes) {
    time_.spendMicros(kWriteResets * Bus::kResetMicros);
    spendBytes(kWriteOverhead + 2 * bytes.size());
    const size_t inPage = address % kPageSize;
    if (bytes.empty() || inPage + bytes.size() > kPageSize || address + bytes.size() > memory_.size()) return;
    std::copy(bytes.begin(), bytes.end(), memory_.begin() + address);
    copies_.push_back({address, std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

void EmulatedChip::setPage0(std::span<const uint8_t, kPageSize> page) {
    std::copy(page.begin(), page.end(), memory_.begin());
}

std::vector<EmulatedChip::Copy> EmulatedChip::takeCopies() {
    std::vector<Copy> taken;
    taken.swap(copies_);
    return taken;
}

void ChipEmulation::download(EmulatedChipReader* reader, uint32_t frame) {
    blocks_.clear();
    frame_ = frame;
    sent_ = 0;
    chip_.takeCopies();  // only what this download copies is sent
    if (reader != nullptr) reader->dump(chip_);
    for (const EmulatedChip::Copy& copy : chip_.takeCopies()) {
        Block block{};
        block[1] = static_cast<uint8_t>(copy.address);
        block[2] = static_cast<uint8_t>(copy.address >> 8);
        block[3] = static_cast<uint8_t>(copy.bytes.size() - 1);
        std::copy(copy.bytes.begin(), copy.bytes.end(), block.begin() + 4);
        // The byte after the data is 0, as are the unused bytes behind it.
        blocks_.push_back(block);
    }
    if (blocks_.empty()) {
        Block untouched{};
        std::fill(untouched.begin() + 1, untouched.end(), 0xFF);
        blocks_.push_back(untouched);
    }
}

ChipEmulation::Block ChipEmulation::nextBlock(uint32_t& index) {
    const Block block = blocks_.front();
    blocks_.pop_front();
    index = sent_++;
    return block;
}

}  // namespace kwsim
