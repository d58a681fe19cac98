#include "platform/passive_uart_master.h"

namespace zorvik {

namespace {

constexpr uint8_t kSearchRom = 0xF0;
constexpr int kRomBits = 64;
// A bus held low throughout the reset: a short.
constexpr uint8_t kShortedEcho = 0x00;

}  // namespace

bool PassiveUartMaster::detect() {
    if (!line_.setBaud(kResetBaud)) return false;
    line_.purge();
    const uint8_t reset = kResetByte;
    uint8_t echo = 0;
    return line_.exchange({&reset, 1}, {&echo, 1}, kEchoMs);
}

int16_t PassiveUartMaster::reset() {
    if (!line_.setBaud(kResetBaud)) return kNoAnswer;
    const uint8_t reset = kResetByte;
    uint8_t echo = 0;
    if (!line_.exchange({&reset, 1}, {&echo, 1}, kEchoMs)) {
        line_.purge();
        return kNoAnswer;
    }
    return echo != kResetByte && echo != kShortedEcho ? kPresence : kNoPresence;
}

int32_t PassiveUartMaster::touchSlots(uint32_t bits, int count) {
    if (!line_.setBaud(kSlotBaud)) return -1;
    uint8_t slots[8] = {};
    uint8_t echoes[8] = {};
    const size_t n = static_cast<size_t>(count);
    for (size_t i = 0; i < n; ++i) slots[i] = ((bits >> i) & 1) != 0 ? kReadSlot : kZeroSlot;
    if (!line_.exchange({slots, n}, {echoes, n}, kEchoMs)) {
        line_.purge();
        return -1;
    }
    int32_t line = 0;
    for (size_t i = 0; i < n; ++i)
        if (echoes[i] == kReadSlot) line |= 1 << i;
    return line;
}

int16_t PassiveUartMaster::touchByte(uint8_t byte) {
    const int32_t line = touchSlots(byte, 8);
    return line < 0 ? kNoAnswer : static_cast<int16_t>(line);
}

// Bit by bit: each ROM bit is read twice (the devices' bit and its
// complement), then the way taken is written. The write of one bit goes out
// with the two reads of the next.
SearchPass PassiveUartMaster::searchPass(const OneWireRom& path) {
    SearchPass pass;
    const int16_t presence = reset();
    if (presence == kNoAnswer) return pass;
    if (presence == kNoPresence) {
        pass.outcome = SearchPass::Outcome::NoDevice;
        return pass;
    }
    if (touchByte(kSearchRom) != kSearchRom) return pass;
    int32_t reads = touchSlots(0b11, 2);
    for (int bit = 0; bit < kRomBits; ++bit) {
        if (reads < 0) return pass;
        const uint8_t value = reads & 1;
        const uint8_t complement = (reads >> 1) & 1;
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        const size_t byte = static_cast<size_t>(bit / 8);
        if (value == 1 && complement == 1) {
            // Nobody took part: none at the first bit, gone later on.
            if (bit == 0) pass.outcome = SearchPass::Outcome::NoDevice;
            return pass;
        }
        uint8_t way = value;
        if (value == complement) {
            way = (path[byte] & mask) != 0 ? 1 : 0;
            pass.conflicts[byte] |= mask;
        }
        if (way != 0) pass.rom[byte] |= mask;
        if (bit + 1 == kRomBits) {
            if (touchSlots(way, 1) < 0) return pass;
        } else {
            const int32_t line = touchSlots(way | 0b110u, 3);
            reads = line < 0 ? -1 : line >> 1;
        }
    }
    pass.outcome = SearchPass::Outcome::Found;
    return pass;
}

}  // namespace zorvik
