#include "adapters/command_language.h"

#include <algorithm>

#include "foundation/crc.h"

namespace kwsim {

namespace {

enum Command : uint8_t {
    kZrbReset = 0x00,
    kZrbSend = 0x02,
    kZrbConnect = 0x03,
    kEepromWrite = 0x60,
    kEepromRead = 0x61,
    kBusReset = 0x80,
    kBusWrite = 0x82,
    kBusTouch = 0x83,
    kBusWritePowered = 0x86,
    kReadRom = 0xC1,
    kPageWithCrc = 0xC2,
    kDs1977Page = 0xC4,
    kIdentity = 0xF0,
    kProgramMode = 0xFA,
    kModel = 0xFF,
};

// 1-Wire commands the firmware sends itself.
constexpr uint8_t kOwReadRom = 0x33;
constexpr uint8_t kOwSkipRom = 0xCC;
constexpr uint8_t kOwReadMemory = 0xF0;
constexpr uint8_t kOwReadMemoryWithPassword = 0x69;

// The DS1977 needs at least 5 ms of strong pull-up after the password
// before it reads; the firmware gives it 10.
constexpr uint32_t kDs1977PullupMs = 10;

constexpr size_t kDs1996PageSize = 32;
constexpr size_t kDs1977PageSize = 64;
constexpr uint8_t kZrbConnectOrder = 0x01;

uint8_t swapNibbles(uint8_t byte) { return static_cast<uint8_t>((byte << 4) | (byte >> 4)); }

}  // namespace

AdapterFirmware::AdapterFirmware(SimTime& time, Bus& bus, FirmwareConfig config)
    : time_(time), bus_(bus), config_(std::move(config)), faults_(std::move(config_.faults), config_.faultSeed) {
    config_.faults.clear();
}

size_t AdapterFirmware::frameLength(std::span<const uint8_t> start) const {
    if (programMode_) return kCodeFrameSize;
    return start.empty() ? 1 : size_t{start[0]} + 1;
}

std::optional<Reply> AdapterFirmware::take(std::span<const uint8_t> frame) {
    const uint32_t index = framesTaken_++;
    log_.request(index, frame);
    if (programMode_) {
        return answer({index, std::nullopt, std::nullopt, std::nullopt}, 1, {}, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) {
            out[0] = storeCodeWord(frame) ? kAdapterOk : kAdapterRefused;
        });
    }
    if (frame.size() < 2) return std::nullopt;  // count byte 0: nothing to do
    const uint8_t command = frame[1];
    const auto args = frame.subspan(2);
    if (auto own = ownCommand(index, command, args)) return own;
    return sharedCommand(index, command, args);
}

std::optional<Reply> AdapterFirmware::sharedCommand(uint32_t frame, uint8_t command, std::span<const uint8_t> args) {
    const FaultPoint at{frame, command, std::nullopt, std::nullopt};
    switch (command) {
        case kBusReset:
            return answer(at, 1, args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) {
                out[0] = bus_.reset() ? kAdapterOk : kAdapterNoPresence;
            });
        case kBusWrite:
            return answer(at, 1, args, atLeast(0), [&](std::span<uint8_t>, const FaultHits&) { writeBytes(args); });
        case kBusTouch:
            return answer(at, args.size() + 1, args, atLeast(0), [&](std::span<uint8_t> out, const FaultHits&) {
                for (size_t i = 0; i < args.size(); ++i) out[i + 1] = bus_.touchByte(args[i]);
            });
        case kBusWritePowered:
            return answer(at, 1, args, atLeast(1), [&](std::span<uint8_t>, const FaultHits&) {
                writeBytes(args.first(args.size() - 1));
                bus_.strongPullup(args.back());
            });
        case kReadRom:
            return answer(at, 9, args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) { readRom(out); });
        case kPageWithCrc:
            if (!config_.offersPageCrc) return unknown(at);
            return answer(at, 3 + kDs1996PageSize + 2, args, exactly(2), [&](std::span<uint8_t> out, const FaultHits&) {
                if (!selectAll(out)) return;
                const auto data = out.subspan(3, kDs1996PageSize);
                readMemory(static_cast<uint16_t>(args[0] | args[1] << 8), data);
                out[1] = args[0];
                out[2] = args[1];
                const uint16_t crc = zorvik::crc16(data);  // already complemented
                out[35] = static_cast<uint8_t>(crc);
                out[36] = static_cast<uint8_t>(crc >> 8);
            });
        case kDs1977Page:
            return answer(at, 1 + kDs1977PageSize + 2, args, exactly(10), [&](std::span<uint8_t> out, const FaultHits&) {
                if (!selectAll(out)) return;
                bus_.touchByte(kOwReadMemoryWithPassword);
                writeBytes(args);
                bus_.strongPullup(kDs1977PullupMs);
                for (size_t i = 1; i < out.size(); ++i) out[i] = bus_.readByte();
            });
        case kEepromWrite:
            return answer(at, 1, args, exactly(2), [&](std::span<uint8_t>, const FaultHits&) {
                config_.eeprom[args[0]] = args[1];
            });
        case kEepromRead:
            return answer(at, 2, args, exactly(1), [&](std::span<uint8_t> out, const FaultHits&) {
                out[1] = config_.eeprom[args[0]];
            });
        case kIdentity:
            return answer(at, 1 + config_.identity.size(), args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) {
                std::copy(config_.identity.begin(), config_.identity.end(), out.begin() + 1);
            });
        case kProgramMode:
            return answer(at, 1, args, exactly(0), [&](std::span<uint8_t>, const FaultHits&) { programMode_ = true; });
        case kModel:
            return answer(at, 2, args, exactly(0), [&](std::span<uint8_t> out, const FaultHits&) { out[1] = config_.model; });
        case kZrbReset:
            return answer(at, 1, args, exactly(0), [&](std::span<uint8_t>, const FaultHits&) {
                time_.spendMicros(Bus::kResetMicros);
                zrbDisconnect();
            });
        case kZrbConnect:
            return answer(at, 6, args, exactly(5), [&](std::span<uint8_t> out, const FaultHits&) {
                if (args[0] != kZrbConnectOrder) {
                    out[0] = kAdapterRefused;
                    return;
                }
                zrbDisconnect();
                const auto identity = args.subspan(1);
                spendZrb(args.size());
                for (ZrbUnit& unit : config_.zrbUnits) {
                    if (!unit.answersTo(identity)) continue;
                    unit.connect();
                    const auto own = unit.connectBytes();
                    out[1] = kZrbConnectOrder;
                    std::copy(own.begin(), own.end(), out.begin() + 2);
                    spendZrb(out.size());
                    return;
                }
                out[0] = kAdapterNoPresence;
            });
        case kZrbSend:
            return answer(at, 1, args, atLeast(1), [&](std::span<uint8_t> out, const FaultHits&) {
                ZrbUnit* unit = zrbConnected();
                spendZrb(args.size());
                if (unit == nullptr || !unit->receive(args)) out[0] = kAdapterRefused;
            });
        default:
            return unknown(at);
    }
}

Reply AdapterFirmware::answer(const FaultPoint& point, size_t length, std::span<const uint8_t> args,
                              Arguments wanted, const Producer& produce) {
    const FaultHits hits = faults_.take(point);
    removeChips(hits);
    std::vector<uint8_t> bytes(length, 0);
    if (const auto status = hits.status()) {
        bytes[0] = *status;
    } else if (args.size() < wanted.min || args.size() > wanted.max) {
        bytes[0] = kAdapterRefused;
    } else {
        produce(bytes, hits);
    }
    faults_.shape(hits, bytes);
    log_.response(point.frame, bytes);
    return Reply{std::move(bytes), hits.total(FaultKind::Late)};
}

Reply AdapterFirmware::unknown(const FaultPoint& point) {
    return answer(point, 1, {}, exactly(0), [](std::span<uint8_t> out, const FaultHits&) {
        out[0] = kAdapterUnknownCommand;
    });
}

void AdapterFirmware::readRom(std::span<uint8_t> answer) {
    if (!bus_.reset()) {
        answer[0] = kAdapterNoPresence;
        return;
    }
    bus_.touchByte(kOwReadRom);
    for (size_t i = 1; i <= 8; ++i) answer[i] = bus_.readByte();
}

bool AdapterFirmware::selectAll(std::span<uint8_t> answer) {
    if (!bus_.reset()) {
        answer[0] = kAdapterNoPresence;
        return false;
    }
    bus_.touchByte(kOwSkipRom);
    return true;
}

void AdapterFirmware::readMemory(uint16_t address, std::span<uint8_t> data) {
    bus_.touchByte(kOwReadMemory);
    bus_.touchByte(static_cast<uint8_t>(address));
    bus_.touchByte(static_cast<uint8_t>(address >> 8));
    for (uint8_t& byte : data) byte = bus_.readByte();
}

void AdapterFirmware::writeBytes(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) bus_.touchByte(byte);
}

void AdapterFirmware::powerCut() {
    programMode_ = false;
    zrbDisconnect();
}

bool AdapterFirmware::storeCodeWord(std::span<const uint8_t> frame) {
    if (frame.size() != kCodeFrameSize || zorvik::crc8(frame.first(7)) != frame[7]) return false;
    const auto addressLow = static_cast<uint8_t>(0xFF - frame[1]);
    const uint8_t addressHigh = swapNibbles(frame[2]);
    const uint8_t dataHigh = swapNibbles(frame[4]);
    const auto dataLow = static_cast<uint8_t>(0xFF - frame[5]);
    // Byte 6 is filler (random or F0h) and carries nothing.
    if (static_cast<uint8_t>(addressLow + addressHigh + dataLow + dataHigh) != frame[3]) return false;
    programWords_[static_cast<uint16_t>(addressHigh << 8 | addressLow)] =
        ProgramWord{frame[0], static_cast<uint16_t>(dataHigh << 8 | dataLow)};
    return true;
}

void AdapterFirmware::removeChips(const FaultHits& hits) {
    for (const FaultRule& rule : hits.rules()) {
        if (rule.kind != FaultKind::RemoveChip) continue;
        const std::vector<OneWireDevice*> present = bus_.devices();  // detach changes the list
        for (OneWireDevice* device : present) {
            if (!rule.rom || device->rom() == *rule.rom) bus_.detach(*device);
        }
    }
}

ZrbUnit* AdapterFirmware::zrbConnected() {
    for (ZrbUnit& unit : config_.zrbUnits) {
        if (unit.connected()) return &unit;
    }
    return nullptr;
}

void AdapterFirmware::zrbDisconnect() {
    for (ZrbUnit& unit : config_.zrbUnits) unit.disconnect();
}

void AdapterFirmware::spendZrb(size_t bytes) {
    // The ZRB link moves bytes at the pace of 1-Wire time slots.
    time_.spendMicros(bytes * 8 * Bus::kSlotMicros);
}

}  // namespace kwsim
