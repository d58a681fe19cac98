#include "platform/ds2480b_master.h"

namespace zorvik {

namespace {

constexpr uint8_t kCommandMode = 0xE3;
constexpr uint8_t kDataMode = 0xE1;
// Bus commands at standard speed.
constexpr uint8_t kReset = 0xC1;
constexpr uint8_t kReadBit = 0x91;  // single bit: write 1, read
constexpr uint8_t kSearchAcceleratorOn = 0xB1;
constexpr uint8_t kSearchAcceleratorOff = 0xA1;
constexpr uint8_t kProgrammingPulse = 0xFD;  // 12 V
// Configuration: read parameter 7, the line rate; 0 is 9600 baud.
constexpr uint8_t kReadLineRate = 0x0F;
// The upper six bits of a single-bit or pulse command come back as sent.
constexpr uint8_t kEchoedCommandBits = 0xFC;

// Reset answer: 11 v ccc ss.
constexpr uint8_t kResetAnswerMark = 0xC0;
constexpr uint8_t kProgrammingVoltage = 0x20;
constexpr uint8_t kBusState = 0x03;
constexpr uint8_t kPresencePulse = 0x01;
constexpr uint8_t kAlarmingPresence = 0x02;

constexpr uint8_t kSearchRom = 0xF0;
constexpr int kRomBits = 64;
constexpr size_t kPathBytes = 16;  // four ROM bits a byte

// Answer time: the line's bytes both ways and the bus work behind them.
uint32_t answerMs(size_t bytes) { return Ds2480bMaster::kAnswerMs + 3 * static_cast<uint32_t>(bytes); }

}  // namespace

bool Ds2480bMaster::detect() {
    lost_ = true;
    dataMode_ = false;
    if (!line_.setBaud(kBaud)) return false;
    // A break puts the master back to its state after power-up, whatever
    // mode or rate a session before left it in; the first byte after it
    // calibrates its timing and is not answered.
    line_.sendBreak(2);
    line_.purge();
    const uint8_t timing = kReset;
    if (!line_.send({&timing, 1})) return false;
    line_.sleep(2);
    line_.purge();
    // A passive master would echo both bytes as they are.
    const uint8_t probe[] = {kReadLineRate, kReadBit};
    uint8_t answer[2] = {};
    if (!line_.exchange(probe, answer, answerMs(sizeof probe))) return false;
    if (answer[0] != 0x00 || (answer[1] & kEchoedCommandBits) != (kReadBit & kEchoedCommandBits)) return false;
    lost_ = false;
    // The reset answer tells whether the 12 V supply is there.
    return reset() != kNoAnswer;
}

bool Ds2480bMaster::inStep() { return !lost_ || detect(); }

void Ds2480bMaster::toCommandMode(Packet& packet) {
    if (dataMode_) packet.push_back(kCommandMode);
    dataMode_ = false;
}

void Ds2480bMaster::toDataMode(Packet& packet) {
    if (!dataMode_) packet.push_back(kDataMode);
    dataMode_ = true;
}

void Ds2480bMaster::appendData(Packet& packet, uint8_t byte) {
    packet.push_back(byte);
    if (byte == kCommandMode) packet.push_back(byte);
}

bool Ds2480bMaster::exchange(const Packet& packet, std::span<uint8_t> answer) {
    if (line_.exchange(packet, answer, answerMs(packet.size()))) return true;
    // Half an answer leaves the modes unknown.
    lost_ = true;
    line_.purge();
    return false;
}

int16_t Ds2480bMaster::resetAnswer(uint8_t answer) {
    if ((answer & kResetAnswerMark) != kResetAnswerMark) {
        lost_ = true;
        return kNoAnswer;
    }
    vpp_ = (answer & kProgrammingVoltage) != 0;
    const uint8_t state = answer & kBusState;
    // 00 is a shorted bus, 11 no presence pulse.
    return state == kPresencePulse || state == kAlarmingPresence ? kPresence : kNoPresence;
}

int16_t Ds2480bMaster::reset() {
    if (!inStep()) return kNoAnswer;
    Packet packet;
    toCommandMode(packet);
    packet.push_back(kReset);
    uint8_t answer = 0;
    if (!exchange(packet, {&answer, 1})) return kNoAnswer;
    return resetAnswer(answer);
}

int16_t Ds2480bMaster::touchByte(uint8_t byte) {
    if (!inStep()) return kNoAnswer;
    Packet packet;
    toDataMode(packet);
    appendData(packet, byte);
    uint8_t answer = 0;
    if (!exchange(packet, {&answer, 1})) return kNoAnswer;
    return answer;
}

bool Ds2480bMaster::programPulse() {
    // Without the supply the pulse would program nothing.
    if (!vpp_ || !inStep()) return false;
    Packet packet;
    toCommandMode(packet);
    packet.push_back(kProgrammingPulse);
    uint8_t answer = 0;
    if (!exchange(packet, {&answer, 1})) return false;
    return (answer & kEchoedCommandBits) == (kProgrammingPulse & kEchoedCommandBits);
}

// The search accelerator walks the 64 ROM bits itself: each data byte
// carries the path for four bits (in bits 1, 3, 5, 7) and comes back with
// the bits taken and, beside each, a flag where the devices differed.
// Sixteen bytes out and back make a pass, where bit by bit it would take
// three exchanges per ROM bit.
SearchPass Ds2480bMaster::searchPass(const OneWireRom& path) {
    SearchPass pass;
    if (!inStep()) return pass;
    Packet packet;
    toCommandMode(packet);
    packet.push_back(kReset);
    toDataMode(packet);
    appendData(packet, kSearchRom);
    toCommandMode(packet);
    packet.push_back(kSearchAcceleratorOn);
    toDataMode(packet);
    for (size_t i = 0; i < kPathBytes; ++i) {
        uint8_t byte = 0;
        for (int k = 0; k < 4; ++k) {
            const int bit = static_cast<int>(i) * 4 + k;
            if (((path[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1) != 0) byte |= static_cast<uint8_t>(2u << (2 * k));
        }
        appendData(packet, byte);
    }
    toCommandMode(packet);
    packet.push_back(kSearchAcceleratorOff);

    uint8_t answer[2 + kPathBytes] = {};
    if (!exchange(packet, answer)) return pass;
    const int16_t presence = resetAnswer(answer[0]);
    if (presence == kNoAnswer) return pass;
    if (presence == kNoPresence) {
        pass.outcome = SearchPass::Outcome::NoDevice;
        return pass;
    }
    for (int bit = 0; bit < kRomBits; ++bit) {
        const uint8_t byte = answer[2 + bit / 4];
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if (((byte >> (2 * (bit % 4) + 1)) & 1) != 0) pass.rom[static_cast<size_t>(bit / 8)] |= mask;
        if (((byte >> (2 * (bit % 4))) & 1) != 0) pass.conflicts[static_cast<size_t>(bit / 8)] |= mask;
    }
    // Devices cannot differ in the last CRC bit alone: both last flags set
    // mean the devices went quiet and the accelerator wrote 1s from there.
    const bool lost = (pass.rom[7] & 0x80) != 0 && (pass.conflicts[7] & 0x80) != 0;
    pass.outcome = lost ? SearchPass::Outcome::Failed : SearchPass::Outcome::Found;
    return pass;
}

}  // namespace zorvik
