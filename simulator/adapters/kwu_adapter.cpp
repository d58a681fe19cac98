#include "adapters/kwu_adapter.h"

#include <algorithm>
#include <span>

namespace kwsim {

namespace {

// Word length, stop bits and parity as the bridge driver numbers them.
constexpr uint8_t kBits8 = 8;
constexpr uint8_t kBits7 = 7;
constexpr uint8_t kStopBits1 = 0;
constexpr uint8_t kStopBits2 = 2;
constexpr uint8_t kParityNone = 0;
constexpr uint8_t kParitySpace = 4;

// The bridge's rate for a divisor: 3 MHz / n, with 0 and 1 standing for
// 3 and 2 MHz.
uint32_t baudOf(uint16_t divisor) {
    if (divisor == 0) return 3'000'000;
    if (divisor == 1) return 2'000'000;
    return 3'000'000 / divisor;
}

// A freshly opened bridge runs at 9600 baud.
constexpr uint32_t kOpenBaud = 9600;
constexpr uint8_t kRelayedReaderFrame = 0x30;

// Where a write stands for the fault plan: the write call's index, the
// frame it carries (count byte, command, arguments), and a relayed G3
// frame's reader command.
FaultPoint writePoint(uint32_t frame, std::span<const uint8_t> bytes) {
    FaultPoint point{frame, std::nullopt, std::nullopt, std::nullopt};
    if (bytes.size() > 1) point.command = bytes[1];
    if (bytes.size() > 2 && bytes[1] == kRelayedReaderFrame) point.readerCommand = bytes[2];
    return point;
}

}  // namespace

KwuAdapter::KwuAdapter(SimTime& time, Bus& bus, KwuConfig config)
    : config_(std::move(config)),
      firmware_(time, bus, std::move(config_.firmware)),
      wire_(time, firmware_, kBaud, config_.bootMicros) {}

zorvik::FtStatus KwuAdapter::call(zorvik::FtHandle handle) {
    wire_.spendMicros(kCallMicros);
    return handle_ != 0 && handle == handle_ ? zorvik::kFtOk : zorvik::kFtInvalidHandle;
}

bool KwuAdapter::found() const {
    const std::vector<zorvik::UsbId> searched = searched_ ? *searched_ : zorvik::searchedUsbIdsFromEnvironment();
    return config_.attached && std::find(searched.begin(), searched.end(), config_.usbId) != searched.end();
}

zorvik::FtStatus KwuAdapter::deviceCount(uint32_t& count) {
    wire_.spendMicros(kCallMicros);
    count = found() ? 1 : 0;
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::openEx(const std::string& name, zorvik::FtOpenBy by, zorvik::FtHandle& handle) {
    wire_.spendMicros(kCallMicros);
    handle = 0;
    const std::string& own = by == zorvik::FtOpenBy::Description ? config_.description : config_.serialNumber;
    if (!found() || name != own) return zorvik::kFtDeviceNotFound;
    if (handle_ != 0) return zorvik::kFtDeviceNotOpened;  // already open elsewhere
    handle_ = handle = ++lastHandle_;
    divisorSet_ = false;
    wordLength_ = kBits8;
    stopBits_ = kStopBits1;
    parity_ = kParityNone;
    readTimeoutMs_ = kDefaultReadTimeoutMs;
    applyLine();
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::setDivisor(zorvik::FtHandle handle, uint16_t divisor) {
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    divisor_ = divisor;
    divisorSet_ = true;
    applyLine();
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::setDataCharacteristics(zorvik::FtHandle handle, uint8_t wordLength, uint8_t stopBits,
                                                    uint8_t parity) {
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    if ((wordLength != kBits8 && wordLength != kBits7) || (stopBits != kStopBits1 && stopBits != kStopBits2) ||
        parity > kParitySpace) {
        return zorvik::kFtInvalidParameter;
    }
    wordLength_ = wordLength;
    stopBits_ = stopBits;
    parity_ = parity;
    applyLine();
    return zorvik::kFtOk;
}

void KwuAdapter::applyLine() {
    const bool understood = divisorSet_ && divisor_ == kDivisor && wordLength_ == kBits8 &&
                            stopBits_ == kStopBits1 && parity_ == kParityNone;
    wire_.setHostLine(divisorSet_ ? baudOf(divisor_) : kOpenBaud, understood);
}

zorvik::FtStatus KwuAdapter::setTimeouts(zorvik::FtHandle handle, uint32_t readMs, uint32_t writeMs) {
    (void)writeMs;  // writes never block: the bridge takes every byte at once
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    readTimeoutMs_ = readMs;
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::setLine(zorvik::FtHandle handle, bool& line, bool on) {
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    line = on;
    wire_.setModemOutputs(rts_, dtr_);
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::purge(zorvik::FtHandle handle, uint32_t mask) {
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    if ((mask & zorvik::kFtPurgeRx) != 0) wire_.purgeArrived();
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::write(zorvik::FtHandle handle, const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    if (data == nullptr && count > 0) return zorvik::kFtInvalidParameter;
    if (firmware_.faults().refusesWrite(writePoint(writes_++, std::span<const uint8_t>(data, count)))) return zorvik::kFtIoError;
    wire_.send(std::span<const uint8_t>(data, count));
    written = count;
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::read(zorvik::FtHandle handle, uint8_t* data, uint32_t count, uint32_t& got) {
    got = 0;
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    if (data == nullptr && count > 0) return zorvik::kFtInvalidParameter;
    wire_.await(count, readTimeoutMs_);
    got = static_cast<uint32_t>(wire_.receive(std::span<uint8_t>(data, count)));
    return zorvik::kFtOk;
}

zorvik::FtStatus KwuAdapter::close(zorvik::FtHandle handle) {
    if (const auto status = call(handle); status != zorvik::kFtOk) return status;
    // The lines keep their state: the adapter stays powered if the host left
    // it so. What was queued for the host is gone with the handle.
    wire_.dropAll();
    handle_ = 0;
    return zorvik::kFtOk;
}

}  // namespace kwsim
