#include "adapters/ds2480b.h"

namespace kwsim {

namespace {

constexpr uint8_t kCommandMode = 0xE3;
constexpr uint8_t kDataMode = 0xE1;
constexpr uint8_t kTimingByte = 0xC1;
constexpr uint8_t kBusCommand = 0x80;

// Bus command functions (bits 6-5).
constexpr uint8_t kSingleBit = 0;
constexpr uint8_t kSearchAccelerator = 1;
constexpr uint8_t kReset = 2;
constexpr uint8_t kPulse = 3;

// Reset answer: bits 7-6 set, then the supply, the chip id, the bus state.
constexpr uint8_t kResetAnswer = 0xC0;
constexpr uint8_t kProgrammingVoltage = 0x20;
constexpr uint8_t kPresencePulse = 0x01;
constexpr uint8_t kNoPresencePulse = 0x03;

// Configuration parameter 7 is the line rate: codes 0 and 4 are 9600 baud.
constexpr uint8_t kLineRate = 7;

bool understood(const zorvik::SerialLineSettings& settings) {
    return settings.baud == Ds2480b::kBaud && settings.dataBits == 8 && settings.parity == 0;
}

}  // namespace

void Ds2480b::hostBreak(HostLine&) {
    // Master reset: the state of power-up, waiting for its timing byte.
    calibrated_ = false;
    dataMode_ = false;
    escapePending_ = false;
    searchAccelerator_ = false;
    parameters_ = {};
}

void Ds2480b::hostByte(uint8_t byte, const zorvik::SerialLineSettings& settings, HostLine& line) {
    // The byte has to be on the line whole before the master acts on it.
    line.spendMicros(SimTime::uartByteMicros(settings.baud));
    if (!understood(settings)) return;
    if (!calibrated_) {
        calibrated_ = byte == kTimingByte;
        return;
    }
    if (dataMode_)
        data(byte, line);
    else
        command(byte, line);
}

void Ds2480b::data(uint8_t byte, HostLine& line) {
    if (escapePending_) {
        escapePending_ = false;
        if (byte != kCommandMode) {
            dataMode_ = false;
            command(byte, line);
            return;
        }
    } else if (byte == kCommandMode) {
        escapePending_ = true;
        return;
    }
    answer(searchAccelerator_ ? searchBits(byte) : bus_.touchByte(byte), line);
}

void Ds2480b::command(uint8_t byte, HostLine& line) {
    if (byte == kDataMode) {
        dataMode_ = true;
        return;
    }
    if ((byte & kBusCommand) != 0)
        busCommand(byte, line);
    else
        configuration(byte, line);
}

void Ds2480b::busCommand(uint8_t byte, HostLine& line) {
    const uint8_t bit4 = (byte >> 4) & 1;
    switch ((byte >> 5) & 3) {
        case kSingleBit: {
            const uint8_t read = bus_.touchBit(bit4);
            answer(static_cast<uint8_t>((byte & 0xFC) | (read != 0 ? 0x03 : 0x00)), line);
            return;
        }
        case kSearchAccelerator: searchAccelerator_ = bit4 != 0; return;
        case kReset: {
            const bool presence = bus_.reset();
            answer(static_cast<uint8_t>(kResetAnswer | (config_.programmingVoltage ? kProgrammingVoltage : 0) | kChipId |
                                        (presence ? kPresencePulse : kNoPresencePulse)),
                   line);
            return;
        }
        case kPulse:
            // 12 V only where the supply is there; the strong pull-up to 5 V
            // (bit 4 clear) is not used on these chips.
            if (bit4 != 0 && config_.programmingVoltage) bus_.programPulse();
            answer(byte & 0xFC, line);
            return;
    }
}

void Ds2480b::configuration(uint8_t byte, HostLine& line) {
    const uint8_t parameter = (byte >> 4) & 7;
    const uint8_t value = (byte >> 1) & 7;
    if (parameter == 0) {
        answer(static_cast<uint8_t>((byte & 0xF0) | (parameters_[value] << 1)), line);
        return;
    }
    parameters_[parameter] = value;
    answer(byte & 0xFE, line);
    // Only 9600 baud is modelled: another line rate and the master stops
    // understanding the host.
    if (parameter == kLineRate && (value & 3) != 0) calibrated_ = false;
}

uint8_t Ds2480b::searchBits(uint8_t path) {
    uint8_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const uint8_t value = bus_.touchBit(1);
        const uint8_t complement = bus_.touchBit(1);
        uint8_t way = value;
        bool flagged = false;
        if (value == 1 && complement == 1) {
            way = 1;  // nobody answers: 1s from here on
            flagged = true;
        } else if (value == complement) {
            way = (path >> (2 * k + 1)) & 1;
            flagged = true;
        }
        bus_.touchBit(way);
        out |= static_cast<uint8_t>((way << (2 * k + 1)) | ((flagged ? 1 : 0) << (2 * k)));
    }
    return out;
}

}  // namespace kwsim
