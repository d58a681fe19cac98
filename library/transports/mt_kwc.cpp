#include "transports/mt_kwc.h"

#include <algorithm>
#include <string>

#include "foundation/id8.h"
#include "foundation/retry.h"

namespace zorvik {

namespace {

// 1-Wire commands of the conversations below.
constexpr uint8_t kMatchRom = 0x55;
constexpr uint8_t kReadMemory = 0xF0;
constexpr uint8_t kWriteScratchpad = 0x0F;  // DS1982: write memory
constexpr uint8_t kReadScratchpad = 0xAA;
constexpr uint8_t kCopyScratchpad = 0x55;
constexpr uint8_t kReadSlot = 0xFF;

// A page is addressed by its first byte; scratchpads hold 32 bytes.
constexpr uint32_t kPageStride = 32;
constexpr size_t kScratchpadSize = 32;
// E/S above this has the partial-byte or overflow flag set.
constexpr uint8_t kLastScratchpadOffset = 0x1F;

RetryRules rulesFor(std::string_view label) {
    RetryRules rules;
    rules.label = label;
    return rules;
}

struct TargetAddress {
    uint8_t ta1;
    uint8_t ta2;
};

TargetAddress addressOf(uint32_t address) {
    return {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>((address >> 8) & 0xFF)};
}

}  // namespace

bool parseKwcPortName(std::string_view name, uint8_t& port) {
    constexpr std::string_view kPrefix = "COM";
    if (name.size() < kPrefix.size() + 1 || name.size() > kPrefix.size() + 2) return false;
    for (size_t i = 0; i < kPrefix.size(); ++i) {
        const char c = name[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != kPrefix[i]) return false;
    }
    uint8_t value = 0;
    for (const char c : name.substr(kPrefix.size())) {
        if (c < '0' || c > '9') return false;
        value = static_cast<uint8_t>(value * 10 + (c - '0'));
    }
    port = value;
    return true;
}

uint8_t MTKWC::open() {
    int32_t handle = 0;
    if (!downloader_.port.empty() && downloader_.port.front() == '/') {
        handle = driver_.startSessionOnPath(downloader_.port);
    } else {
        uint8_t port = 0;
        if (!parseKwcPortName(downloader_.port, port))
            return runtime_.log().log(kKwcBadPortName, "KWC.PortName");
        handle = driver_.startSession(port, kKwcPortType);
    }
    if (handle < 1) {
        // The driver's reason (no such port, no master on it) is what a user
        // needs to put it right.
        const std::string reason = driver_.lastError();
        return runtime_.log().log(kKwcNoSession,
                                  reason.empty() ? "KWC.StartSession" : "KWC.StartSession (" + reason + ")");
    }
    if (driver_.setup(handle) != 1) {
        // Nothing closes a transport whose open failed, and the driver runs
        // one session at a time: a session left behind here would refuse
        // every later open.
        driver_.endSession(handle);
        return runtime_.log().log(kKwcSetupFailed, "KWC.Setup");
    }
    session_ = handle;
    searchState_.fill(0);
    return ZV_OK;
}

uint8_t MTKWC::close() {
    const int16_t result = driver_.endSession(session_);
    if (result < 0) return runtime_.log().log(kKwcEndFailed, "KWC.EndSession");
    session_ = 0;
    return ZV_OK;
}

bool MTKWC::currentRom(ID8& id) {
    int16_t words[8] = {};  // word 0 = 0: read the current device's ROM
    if (driver_.rom(session_, searchState_, words) != 1) return false;
    uint8_t busOrder[8];
    for (size_t i = 0; i < 8; ++i) busOrder[i] = static_cast<uint8_t>(words[i] & 0xFF);
    id = id8FromBusOrder(busOrder);
    return true;
}

uint8_t MTKWC::identifyAdapter() {
    if (driver_.first(session_, searchState_) != 1)
        return runtime_.log().log(kKwcNoAdapterChip, "KWC.IdentifyAdapter.First");
    ID8 id{};
    if (!currentRom(id)) return runtime_.log().log(kKwcNoAdapterChip, "KWC.IdentifyAdapter.Rom");
    downloader_.id = id;
    return ZV_OK;
}

uint8_t MTKWC::findChip() {
    return retry(runtime_, rulesFor("KWC.FindChip"), [this] { return findChipAttempt(); });
}

uint8_t MTKWC::findChipAttempt() {
    if (driver_.next(session_, searchState_) != 1) return runtime_.log().log(kKwcNoChip, "TMNext");
    if (!currentRom(chip_.ID)) return runtime_.log().log(kKwcNoChip, "TMROM");
    // The search also meets the adapter's own chip; the next attempt goes
    // on past it.
    if (equalId(chip_.ID, downloader_.id)) return runtime_.log().log(kKwcAdapterChip, "EqualID");
    if (!id8CrcValid(chip_.ID)) return runtime_.log().log(kKwcBadCrc, "KWC.CRC8");
    return ZV_OK;
}

// --- bus primitives ---------------------------------------------------------

uint8_t MTKWC::reset() {
    return retry(runtime_, rulesFor("TMTouchReset"), [this] {
        if (driver_.touchReset(session_) != 1) return runtime_.log().log(kKwcNoPulse, "TMTouchReset");
        return uint8_t{ZV_OK};
    });
}

uint8_t MTKWC::programPulse() {
    return retry(runtime_, rulesFor("TMProgramPulse"), [this] {
        if (driver_.programPulse(session_) != 1) return runtime_.log().log(kKwcNoPulse, "TMProgramPulse");
        return uint8_t{ZV_OK};
    });
}

uint8_t MTKWC::writeByte(uint8_t byte) {
    // The driver's 16-bit result, sign-extended, must be the byte itself.
    const int32_t echo = driver_.touchByte(session_, byte);
    if (echo != byte) return runtime_.log().log(kKwcWriteFailed, "TMTouchByte");
    return ZV_OK;
}

uint8_t MTKWC::readByte(uint8_t& byte) {
    const int16_t result = driver_.touchByte(session_, kReadSlot);
    if (result < 0) return runtime_.log().log(kKwcReadFailed, "TMTouchByte");
    byte = static_cast<uint8_t>(result & 0xFF);
    return ZV_OK;
}

uint8_t MTKWC::writeBytes(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
        if (const uint8_t status = writeByte(byte); status != ZV_OK)
            return runtime_.log().log(status, "KWC.Write");
    }
    return ZV_OK;
}

uint8_t MTKWC::readBytes(std::span<uint8_t> bytes) {
    for (uint8_t& byte : bytes) {
        if (const uint8_t status = readByte(byte); status != ZV_OK)
            return runtime_.log().log(status, "KWC.Read");
    }
    return ZV_OK;
}

uint8_t MTKWC::resetStep() {
    if (const uint8_t status = reset(); status != ZV_OK) return runtime_.log().log(status, "KWC.Chip_Reset");
    return ZV_OK;
}

uint8_t MTKWC::select() {
    if (const uint8_t status = resetStep(); status != ZV_OK) return status;
    uint8_t match[9] = {kMatchRom};
    id8ToBusOrder(chip_.ID, match + 1);
    if (const uint8_t status = writeBytes(match); status != ZV_OK)
        return runtime_.log().log(status, "KWC.Chip_ROMMatch");
    return ZV_OK;
}

// --- memory pages -----------------------------------------------------------

uint8_t MTKWC::checkPageRequest(const uint8_t* buffer, std::string_view label) {
    const uint8_t length = chip_.TechInfo.PageLength;
    if (length == 0 || length > kKwcMaxPageLength)
        return runtime_.log().log(ZV_STATUS_NO_PAGE_ACCESS, "KWC.PageLength");
    if (buffer == nullptr) return runtime_.log().log(ZV_STATUS_PRECONDITION, label);
    return ZV_OK;
}

uint8_t MTKWC::readPage(uint16_t page, uint8_t* buffer) {
    if (const uint8_t status = checkPageRequest(buffer, "KWC.ReadPage"); status != ZV_OK) return status;
    return retry(runtime_, rulesFor("KWC.ReadPage"), [&] { return readPageAttempt(page, buffer); });
}

uint8_t MTKWC::readPageAttempt(uint16_t page, uint8_t* buffer) {
    const TargetAddress ta = addressOf(uint32_t{page} * kPageStride);
    if (const uint8_t status = select(); status != ZV_OK) return status;
    const uint8_t command[] = {kReadMemory, ta.ta1, ta.ta2};
    if (const uint8_t status = writeBytes(command); status != ZV_OK) return status;
    return readBytes({buffer, chip_.TechInfo.PageLength});
}

uint8_t MTKWC::writePage(uint16_t page, const uint8_t* buffer) {
    if (const uint8_t status = checkPageRequest(buffer, "KWC.WritePage"); status != ZV_OK) return status;
    return retry(runtime_, rulesFor("KWC.WritePage"), [&] { return writePageAttempt(page, buffer); });
}

uint8_t MTKWC::writePageAttempt(uint16_t page, const uint8_t* buffer) {
    const std::span<const uint8_t> data{buffer, chip_.TechInfo.PageLength};
    const TargetAddress ta = addressOf(uint32_t{page} * kPageStride);

    // Into the scratchpad...
    if (const uint8_t status = select(); status != ZV_OK) return status;
    const uint8_t writeCommand[] = {kWriteScratchpad, ta.ta1, ta.ta2};
    if (const uint8_t status = writeBytes(writeCommand); status != ZV_OK) return status;
    if (const uint8_t status = writeBytes(data); status != ZV_OK) return status;

    // ...checked as the chip holds it: its target address, a complete last
    // byte without overflow, and every data byte...
    if (const uint8_t status = select(); status != ZV_OK) return status;
    const uint8_t readCommand[] = {kReadScratchpad};
    if (const uint8_t status = writeBytes(readCommand); status != ZV_OK) return status;
    uint8_t registers[3] = {};  // TA1, TA2, E/S
    if (const uint8_t status = readBytes(registers); status != ZV_OK) return status;
    if (registers[0] != ta.ta1 || registers[1] != ta.ta2 || registers[2] > kLastScratchpadOffset)
        return runtime_.log().log(kKwcScratchpad, "KWC.ScratchpadAddress");
    uint8_t scratchpad[kScratchpadSize] = {};
    if (const uint8_t status = readBytes(scratchpad); status != ZV_OK) return status;
    // Positions beyond a short page were not written and are not compared.
    const size_t compared = std::min(kScratchpadSize, data.size());
    if (!std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(compared), scratchpad))
        return runtime_.log().log(kKwcScratchpad, "KWC.ScratchpadData");

    // ...then copied into memory with the authorisation read back above.
    if (const uint8_t status = select(); status != ZV_OK) return status;
    const uint8_t copyCommand[] = {kCopyScratchpad, ta.ta1, ta.ta2, registers[2]};
    if (const uint8_t status = writeBytes(copyCommand); status != ZV_OK) return status;
    return resetStep();
}

// --- DS1982 EPROM -----------------------------------------------------------

uint8_t MTKWC::checkDs1982Address(uint16_t address) {
    if (address > kDs1982LastAddress) return runtime_.log().log(ZV_STATUS_PRECONDITION, "KWC.DS1982Address");
    // Other chips answer the same read command without the DS1982's CRC8
    // byte ahead of the data, so their bytes would come back shifted as if
    // read; the write's programming pulse is not theirs either.
    if (chip_.ID.bytes[0] != kFamilyDs1982) return runtime_.log().log(ZV_STATUS_WRONG_CHIP, "KWC.DS1982Family");
    return ZV_OK;
}

uint8_t MTKWC::ds1982Read(uint16_t address, uint8_t& out) {
    if (const uint8_t status = checkDs1982Address(address); status != ZV_OK) return status;
    return retry(runtime_, rulesFor("KWC.DS1982Read"), [&] { return ds1982ReadAttempt(address, out); });
}

uint8_t MTKWC::ds1982ReadAttempt(uint16_t address, uint8_t& out) {
    const TargetAddress ta = addressOf(address);
    if (const uint8_t status = select(); status != ZV_OK) return status;
    const uint8_t command[] = {kReadMemory, ta.ta1, ta.ta2};
    if (const uint8_t status = writeBytes(command); status != ZV_OK) return status;
    // The chip first sends the CRC8 of command and address, not checked here.
    uint8_t answer[2] = {};
    if (const uint8_t status = readBytes(answer); status != ZV_OK) return status;
    out = answer[1];
    return ZV_OK;
}

uint8_t MTKWC::ds1982Write(uint16_t address, uint8_t value) {
    if (const uint8_t status = checkDs1982Address(address); status != ZV_OK) return status;
    return retry(runtime_, rulesFor("KWC.DS1982Write"), [&] { return ds1982WriteAttempt(address, value); });
}

uint8_t MTKWC::ds1982WriteAttempt(uint16_t address, uint8_t value) {
    const TargetAddress ta = addressOf(address);
    if (const uint8_t status = select(); status != ZV_OK) return status;
    const uint8_t command[] = {kWriteScratchpad, ta.ta1, ta.ta2, value};
    if (const uint8_t status = writeBytes(command); status != ZV_OK) return status;
    // The CRC8 the chip returns is kept in the log for diagnosis only.
    uint8_t crc = 0;
    if (const uint8_t status = readBytes({&crc, 1}); status != ZV_OK) return status;
    runtime_.log().note("KWC.DS1982Write: CRC8 " + std::to_string(crc));
    if (const uint8_t status = programPulse(); status != ZV_OK)
        return runtime_.log().log(status, "KWC.ProgrammingPulse");
    uint8_t programmed = 0;
    if (const uint8_t status = readBytes({&programmed, 1}); status != ZV_OK) return status;
    runtime_.log().note("KWC.DS1982Write: read back " + std::to_string(programmed));
    // EPROM bits only go from 1 to 0: a byte that needs a 0 turned back into
    // a 1 never verifies, and the next attempt programs it again.
    if (programmed != value) return runtime_.log().log(kKwcBadCrc, "KWC.DS1982Verify");
    return resetStep();
}

}  // namespace zorvik
