#include "transports/mt_kwu.h"

#include <algorithm>
#include <string>

#include "devices/g3_protocol.h"
#include "devices/g3_status.h"
#include "foundation/crc.h"
#include "foundation/id8.h"
#include "foundation/precondition.h"
#include "foundation/retry.h"
#include "foundation/status.h"
#include "platform/usb_ids.h"

namespace zorvik {

const std::array<const char*, 5> MTKWU::kDescriptions = {
    "VARNO adapter KWD", "VARNO adapter KWD", "VARNO adapter KWD+", "VARNO adapter USB", "T"};
const std::array<const char*, 3> MTKWU::kSerialNumbers = {"KWD00001", "KWD00002", "KWD00003"};

namespace {

// Commands of the USB adapter (after the count byte 0x01).
constexpr uint8_t kCmdIdentity = 0xF8;
constexpr uint8_t kCmdIdentityTail = 0xF0;
constexpr uint8_t kCmdFindStart = 0xF1;
constexpr uint8_t kCmdAttached = 0xC0;
constexpr uint8_t kCmdGeneration = 0xD0;
constexpr uint8_t kCmdChipRom = 0xDC;
constexpr uint8_t kCmdPagePairs = 0xC3;

constexpr uint8_t kAttachedChip = 0;
constexpr uint8_t kAttachedReader = 1;
constexpr int kAttachedAsks = 3;
constexpr uint8_t kGenerationG3 = 3;
constexpr uint8_t kReaderPurpose = 10;
constexpr uint8_t kNotReady = 3;
constexpr int kPagePairReads = 3;
constexpr uint8_t kMaxPairs = 128;
// How long an answer that did not come in time is still awaited.
constexpr uint32_t kOwedAnswerMs = 1000;

// An answer that did not come in time is still owed: it is given a while to
// begin arriving, and what arrives is dropped (the caller then lets the line
// go quiet).
void awaitOwedAnswer(FtdiDriver& driver, FtHandle handle) {
    if (handle == 0 || driver.setTimeouts(handle, kOwedAnswerMs, MTKWU::kWriteTimeoutMs) != kFtOk) return;
    std::array<uint8_t, 1> first{};
    uint32_t got = 0;
    driver.read(handle, first.data(), 1, got);
    driver.setTimeouts(handle, MTKWU::kReadTimeoutMs, MTKWU::kWriteTimeoutMs);
}

// Of the failed attempts to open the adapter, the reason that says most: a
// device that is there but could not be opened (no access, held by another
// driver) tells the user more than a name that no device carries.
struct TellingFailure {
    FtStatus status = kFtDeviceNotFound;
    std::string reason;

    void consider(FtStatus failed, std::string why) {
        if (status != kFtDeviceNotFound && failed == kFtDeviceNotFound) return;
        status = failed;
        reason = std::move(why);
    }
};

}  // namespace

uint8_t MTKWU::driverStatus(FtStatus status, std::string_view label) {
    // Without an open device every call fails with the invalid handle; that
    // no adapter is open says more than the driver can.
    return driverStatus(status, label,
                        handle_ == 0 && status == kFtInvalidHandle ? "no USB adapter is open" : driver_.lastError());
}

uint8_t MTKWU::driverStatus(FtStatus status, std::string_view label, std::string_view reason) {
    // Driver statuses are small numbers; anything that would not fit a
    // status byte is reported as the driver's "other error".
    const uint8_t code = status <= 0xFF ? static_cast<uint8_t>(status) : static_cast<uint8_t>(kFtOtherError);
    return code == kOk ? kOk : log(code, labelWithReason(label, reason));
}

uint8_t MTKWU::deviceCount(uint32_t& count) {
    count = 0;
    const FtStatus status = driver_.deviceCount(count);
    if (status == kFtOk) return kOk;
    return driverStatus(status, std::string("GetFTDeviceCount") + ftStatusText(status));
}

uint8_t MTKWU::openDevice() {
    FtStatus last = kFtDeviceNotFound;
    // A port naming a serial number chooses one of several adapters alike.
    if (const std::string serial = usbSerialOfPort(downloader_.port); !serial.empty()) {
        last = driver_.openEx(serial, FtOpenBy::SerialNumber, handle_);
        if (last == kFtOk) return kOk;
        handle_ = 0;
        return driverStatus(last, "FT_OpenEx");
    }
    TellingFailure telling;
    for (const char* description : kDescriptions) {
        last = driver_.openEx(description, FtOpenBy::Description, handle_);
        if (last == kFtOk) return kOk;
        telling.consider(last, driver_.lastError());
    }
    for (const char* serial : kSerialNumbers) {
        last = driver_.openEx(serial, FtOpenBy::SerialNumber, handle_);
        if (last == kFtOk) return kOk;
        telling.consider(last, driver_.lastError());
    }
    handle_ = 0;
    return driverStatus(last, "FT_OpenEx", telling.reason);
}

uint8_t MTKWU::open() {
    uint32_t count = 0;
    if (const uint8_t counted = deviceCount(count)) return counted;
    // No device: nothing is opened and the open still succeeds; the first
    // exchange then fails with the driver's invalid-handle status.
    if (count < 1) return kOk;
    if (const uint8_t opened = openDevice()) return opened;
    if (const uint8_t s = driverStatus(driver_.setDivisor(handle_, kDivisor), "FT_SetBaudRate")) return s;
    if (const uint8_t s = driverStatus(driver_.setDataCharacteristics(handle_, 8, 0, 0), "FT_SetDataCharacteristics"))
        return s;
    if (const uint8_t off = powerOff()) return log(off, "KWU.PowerOFF");
    if (const uint8_t on = powerOn()) return log(on, "KWU.PowerON");
    return driverStatus(driver_.setTimeouts(handle_, kReadTimeoutMs, kWriteTimeoutMs), "FT_SetTimeouts");
}

uint8_t MTKWU::close() {
    // The handle is released even when the device cannot be powered down,
    // so that it can be opened again.
    const uint8_t off = powerOff();
    const FtStatus closed = driver_.close(handle_);
    handle_ = 0;
    if (off != kOk) return log(off, "KWU.PowerOFF");
    if (closed != kFtOk) return log(182, "FT_Close");
    return kOk;
}

uint8_t MTKWU::powerOff() {
    if (const uint8_t s = driverStatus(driver_.clrRts(handle_), "FT_ClrRTS")) return s;
    if (const uint8_t s = driverStatus(driver_.clrDtr(handle_), "FT_ClrDTR")) return s;
    pumpFor(runtime_, kPowerOffMs);
    return kOk;
}

uint8_t MTKWU::powerOn() {
    if (const uint8_t s = driverStatus(driver_.setRts(handle_), "FT_SetRTS")) return s;
    if (const uint8_t s = driverStatus(driver_.setDtr(handle_), "FT_SetDTR")) return s;
    pumpFor(runtime_, 1);
    return driverStatus(driver_.purge(handle_, kFtPurgeRx | kFtPurgeTx), "FT_Purge");
}

void MTKWU::purge() { driver_.purge(handle_, kFtPurgeRx | kFtPurgeTx); }

uint8_t MTKWU::write(std::span<const uint8_t> bytes) {
    require(!bytes.empty(), "KWU.Write Buffer not assigned");
    uint32_t written = 0;
    const FtStatus status = driver_.write(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), written);
    if (status != kFtOk) {
        purge();
        return driverStatus(status, "FT_Write");
    }
    if (written < bytes.size()) {
        purge();
        return log(180, "FT_Write");
    }
    return kOk;
}

uint8_t MTKWU::read(size_t count, std::span<uint8_t> destination) {
    require(count <= destination.size(), "KWU.Read OutputBuf too small.");
    uint32_t got = 0;
    const FtStatus status = driver_.read(handle_, destination.data(), static_cast<uint32_t>(count), got);
    if (status != kFtOk) return driverStatus(status, "FT_Read");
    if (got < count) return log(181, "FT_Read");
    return kOk;
}

uint8_t MTKWU::exchange(std::span<const uint8_t> request, std::span<uint8_t> response, size_t responseLength) {
    require(!request.empty() && request.size() >= size_t{request[0]} + 1, "KWU.SWR InputBuf too small.");
    return transfer(request, response, responseLength);
}

uint8_t MTKWU::codeCommand(std::span<const uint8_t, 8> frame) {
    // Byte 0 is the order, not a count: the frame goes out whole.
    std::array<uint8_t, 1> ack{0xFF};
    return transfer(frame, ack, ack.size());
}

uint8_t MTKWU::transfer(std::span<const uint8_t> request, std::span<uint8_t> response, size_t responseLength,
                        bool settleWhenShort, bool statusFirst) {
    require(response.size() >= responseLength, "KWU.SWR OutputBuf too small.");
    driver_.purge(handle_, kFtPurgeRx);
    if (const uint8_t written = write(request)) {
        purge();
        return log(written, "KWU.Write");
    }
    if (const uint8_t got = read(responseLength, response)) {
        // The answer may still be on its way: it must not pass for the
        // answer to a later request.
        if (settleWhenShort) {
            awaitOwedAnswer(driver_, handle_);
            settle();
        } else {
            purge();
        }
        return log(got, "KWU.Read");
    }
    if (statusFirst && responseLength > 0 && response[0] != 0) {
        purge();
        return log(174, "KWU.Status");
    }
    return kOk;
}

uint8_t MTKWU::askByte(uint8_t question, uint8_t& answer) {
    const std::array<uint8_t, 2> ask{0x01, question};
    std::array<uint8_t, 1> got{0xFF};
    const uint8_t status = transfer(ask, got, got.size(), true, false);
    answer = got[0];
    return status;
}

void MTKWU::settle() {
    if (handle_ == 0) return;
    if (driver_.setTimeouts(handle_, kQuietMs, kWriteTimeoutMs) == kFtOk) {
        const Stopwatch bound(runtime_.clock());
        std::array<uint8_t, 256> chunk{};
        while (bound.within(kSettleBoundMs)) {
            uint32_t got = 0;
            if (driver_.read(handle_, chunk.data(), static_cast<uint32_t>(chunk.size()), got) != kFtOk || got == 0)
                break;
        }
        driver_.setTimeouts(handle_, kReadTimeoutMs, kWriteTimeoutMs);
    }
    purge();
}

uint8_t MTKWU::command(std::span<const uint8_t> request) {
    std::array<uint8_t, 1> ack{0xFF};
    return exchange(request, ack, ack.size());
}

uint8_t MTKWU::clearRts() { return driverStatus(driver_.clrRts(handle_), "FT_ClrRTS") == kOk ? kOk : log(161, "KWU.ClearRTS"); }

uint8_t MTKWU::identifyAdapter() {
    std::array<uint8_t, 9> identity{};
    const std::array<uint8_t, 2> askIdentity{0x01, kCmdIdentity};
    if (const uint8_t s = exchange(askIdentity, identity, identity.size())) return log(s, "KWU.SWR");
    std::copy_n(identity.begin() + 1, 8, downloader_.id.bytes);
    std::array<uint8_t, 5> tail{};
    const std::array<uint8_t, 2> askTail{0x01, kCmdIdentityTail};
    if (const uint8_t s = exchange(askTail, tail, tail.size())) return log(s, "KWU.SWR");
    return kOk;
}

uint8_t MTKWU::findChip() {
    std::array<uint8_t, 3> start{};
    const std::array<uint8_t, 2> askStart{0x01, kCmdFindStart};
    exchange(askStart, start, start.size());  // its answer is not used

    // A G3 reader answers the handshake and its firmware version.
    G3Protocol g3(runtime_, *this);
    uint8_t firmware = 0;
    if (g3.reconnect() == kOk && g3.firmwareVersion(firmware) == kOk) {
        chip_.Sensor = 1;
        chip_.SensorInfo.Hardware = kGenerationG3;
        chip_.Purpose = kReaderPurpose;
        return g3ReadStatusBlock(g3, chip_, runtime_.log());
    }

    uint8_t attached = 0xFF;
    if (const uint8_t s = askByte(kCmdAttached, attached)) return s;
    // The answer is its own status byte, so a refused question (status 1)
    // reads as "a reader is attached": a reader is believed only when the
    // question asked again says so too.
    for (int asks = 1; attached == kAttachedReader && asks < kAttachedAsks; ++asks) {
        uint8_t again = 0xFF;
        if (const uint8_t s = askByte(kCmdAttached, again)) return s;
        if (again == kAttachedReader) break;
        attached = again;
    }

    if (attached == kAttachedChip) {
        std::array<uint8_t, 9> rom{};
        const std::array<uint8_t, 2> askRom{0x01, kCmdChipRom};
        if (const uint8_t s = exchange(askRom, rom, rom.size())) return log(s, "KWU.SWR");
        chip_.ID = id8FromBusOrder(rom.data() + 1);
        if (!id8CrcValid(chip_.ID)) return log(148, "KWU.SWR");
        return kOk;
    }
    if (attached == kAttachedReader) {
        chip_.Purpose = kReaderPurpose;
        chip_.Sensor = 1;
        chip_.SensorInfo.Serial = 0;
        uint8_t generation = 0;
        if (askByte(kCmdGeneration, generation) != kOk) generation = 0;
        chip_.SensorInfo.Hardware = generation;
        if (generation == kGenerationG3) return g3ReadStatusBlock(g3, chip_, runtime_.log());
        return kOk;
    }
    // Nothing the adapter can talk to: the answer's nonzero status.
    return log(174, "KWU.Status");
}

uint8_t MTKWU::readPagePair(uint16_t position, bool firstCall, uint8_t pairs, std::span<uint8_t, 32> first,
                            std::span<uint8_t, 32> second) {
    require(position <= 255, "KWU.ReadPagesDS1996 Position not in <0;254>.");
    std::array<uint8_t, kPagePairAnswer> answer{};
    const uint16_t address = static_cast<uint16_t>(position * 32);
    if (firstCall) {
        const std::array<uint8_t, 5> request{0x04, kCmdPagePairs, static_cast<uint8_t>(address & 0xFF),
                                             static_cast<uint8_t>(address >> 8), std::min(pairs, kMaxPairs)};
        if (const uint8_t s = transfer(request, answer, answer.size(), false)) return log(s, "KWU.SWR");
    } else if (const uint8_t s = read(answer.size(), answer)) {
        return log(s, "KWU.Read");
    }
    // Every answer of the stream has its status byte: one that is not zero
    // carries no data.
    if (answer[0] != 0) return log(174, "KWU.Read");
    for (int reads = 1; answer[69] == kNotReady && reads < kPagePairReads; ++reads) {
        if (const uint8_t s = read(answer.size(), answer)) return log(s, "KWU.Read");
        if (answer[0] != 0) return log(174, "KWU.Read");
    }
    if (answer[69] != 0) return log(174, "KWU.Read");
    const uint16_t echoed = static_cast<uint16_t>(answer[3] | (answer[4] << 8));
    if (echoed != chip_.TechInfo.PageLength * position) return log(237, "KWU.ReadPagesDS1996");
    std::copy_n(answer.begin() + 5, 32, first.begin());
    std::copy_n(answer.begin() + 37, 32, second.begin());
    uint16_t sum = 0;
    for (size_t i = 5; i < 69; ++i) sum = static_cast<uint16_t>(sum + answer[i]);
    if (sum != static_cast<uint16_t>(answer[1] | (answer[2] << 8))) return log(220, "KWU.ReadPagesDS1996");
    return kOk;
}

uint8_t MTKWU::develop(std::span<const uint8_t> request, int32_t requestLastIndex, uint8_t responseLength,
                       std::span<uint8_t> response) {
    if (responseLength > kDevelopResponseSize || response.size() < responseLength)
        return log(ZV_STATUS_PRECONDITION, "Develop");
    if (requestLastIndex < 0) {
        if (const uint8_t s = read(responseLength, response)) return log(s, "KWU.Read");
        return kOk;
    }
    if (static_cast<size_t>(requestLastIndex) >= request.size()) return log(ZV_STATUS_PRECONDITION, "Develop");
    return exchange(request.first(static_cast<size_t>(requestLastIndex) + 1), response, responseLength);
}

}  // namespace zorvik
