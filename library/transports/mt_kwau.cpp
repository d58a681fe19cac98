#include "transports/mt_kwau.h"

#include <algorithm>
#include <random>
#include <vector>

#include "foundation/crc.h"
#include "foundation/id8.h"
#include "foundation/retry.h"
#include "foundation/secrets.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

constexpr uint8_t kSkipRom = 0xCC;
constexpr uint8_t kWriteScratchpad = 0x0F;
constexpr uint8_t kReadScratchpad = 0xAA;
constexpr uint8_t kCopyScratchpad = 0x55;
constexpr uint8_t kReadMemory = 0xF0;
constexpr uint8_t kCopyWithPassword = 0x99;
constexpr uint8_t kReadWithPassword = 0x69;

constexpr uint8_t kAdapterWrite = 0x82;
constexpr uint8_t kAdapterTouch = 0x83;
constexpr uint8_t kAdapterWritePowered = 0x86;

uint8_t low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t high(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t swapNibbles(uint8_t v) { return static_cast<uint8_t>((v << 4) | (v >> 4)); }

RetryRules writeRules(std::string_view label) {
    RetryRules rules;
    rules.budgetMs = MTKWAU::kWriteBudgetMs;
    rules.label = label;
    return rules;
}

// A frame whose count byte is filled in from its length.
std::vector<uint8_t> counted(std::initializer_list<uint8_t> head) {
    std::vector<uint8_t> frame{0x00};
    frame.insert(frame.end(), head);
    return frame;
}
void closeCount(std::vector<uint8_t>& frame) { frame[0] = static_cast<uint8_t>(frame.size() - 1); }

}  // namespace

AdapterLink* MTKWAU::link(uint8_t& status) {
    status = kOk;
    switch (downloader_.model) {
        case ZV_MODEL_KWA:
        case ZV_MODEL_KWE: return &kwa_;
        case ZV_MODEL_KWD: return &kwu_;
        case ZV_MODEL_KWC: status = log(ZV_STATUS_NOT_ON_ADAPTER, "KWAU.Link"); return nullptr;
        default: status = log(ZV_STATUS_UNKNOWN_MODEL, "KWAU.Link"); return nullptr;
    }
}

uint8_t MTKWAU::linkStatus() {
    uint8_t status = kOk;
    link(status);
    return status;
}

uint8_t MTKWAU::exchange(std::span<const uint8_t> request, std::span<uint8_t> response, size_t length) {
    uint8_t status = kOk;
    AdapterLink* adapter = link(status);
    return adapter != nullptr ? adapter->exchange(request, response, length) : status;
}

uint8_t MTKWAU::command(std::span<const uint8_t> request) {
    uint8_t status = kOk;
    AdapterLink* adapter = link(status);
    return adapter != nullptr ? adapter->command(request) : status;
}

uint8_t MTKWAU::outOfStep(uint8_t code, std::string_view label) {
    uint8_t status = kOk;
    if (AdapterLink* adapter = link(status)) adapter->settle();
    return log(code, label);
}

uint8_t MTKWAU::chipReset() {
    const std::array<uint8_t, 2> reset{0x01, 0x80};
    if (const uint8_t s = command(reset)) return log(s, "KWAU.SWR");
    return kOk;
}

uint8_t MTKWAU::findChip() {
    const std::array<uint8_t, 2> request{0x01, 0xC1};
    std::array<uint8_t, 9> response{};
    if (const uint8_t s = exchange(request, response, response.size())) return log(s, "KWAU.SWR");
    chip_.ID = id8FromBusOrder(response.data() + 1);
    if (!id8CrcValid(chip_.ID)) return outOfStep(148, "KWAU.FindChip");
    return kOk;
}

uint8_t MTKWAU::readPage(uint16_t page, std::span<uint8_t> buffer) {
    const size_t length = chip_.TechInfo.PageLength;
    if (length == 0 || length > 32 || buffer.size() < length) return log(ZV_STATUS_NO_PAGE_ACCESS, "KWAU.ReadPage");
    chipReset();
    if (const uint8_t s = chipReset()) return log(s, "KWAU.ChipReset");
    const uint16_t address = static_cast<uint16_t>(page * 32);
    std::vector<uint8_t> frame = counted({kAdapterTouch, kSkipRom, kReadMemory, low(address), high(address)});
    frame.insert(frame.end(), 32, 0xFF);
    closeCount(frame);
    std::array<uint8_t, 37> response{};
    if (const uint8_t s = exchange(frame, response, response.size())) return log(s, "KWAU.SWR");
    // The bytes the adapter wrote come back as they went: an answer that
    // does not echo this page's command and address is not its answer.
    const std::array<uint8_t, 4> echo{kSkipRom, kReadMemory, low(address), high(address)};
    if (!std::equal(echo.begin(), echo.end(), response.begin() + 1))
        return outOfStep(ZV_STATUS_WRONG_ADDRESS, "KWAU.ReadPage");
    std::copy_n(response.begin() + 5, length, buffer.begin());
    return kOk;
}

uint8_t MTKWAU::readPageWithCrc(uint16_t page, std::span<uint8_t, 32> buffer) {
    const uint16_t address = static_cast<uint16_t>(page * 32);
    const std::array<uint8_t, 4> request{0x03, 0xC2, low(address), high(address)};
    std::array<uint8_t, 37> response{};
    const uint8_t status = exchange(request, response, response.size());
    // An adapter without this command answers 0xFF.
    if (response[0] == 0xFF) return log(ZV_STATUS_NO_FAST_READ, "KWAU.SWR");
    if (status != kOk) return log(status, "KWAU.SWR");
    if ((response[1] | (response[2] << 8)) != address) return outOfStep(ZV_STATUS_WRONG_ADDRESS, "KWAU.SWR");
    std::copy_n(response.begin() + 3, 32, buffer.begin());
    // The adapter's CRC covers the link only: what it read from the chip
    // is verified by the caller, by reading again.
    if (crc16(buffer) != (response[35] | (response[36] << 8))) return outOfStep(ZV_STATUS_CHECKSUM, "KWAU.SWR");
    return kOk;
}

uint8_t MTKWAU::writePage(uint16_t page, std::span<const uint8_t> data) {
    // Without a link every attempt fails at once and no time passes, so
    // the loop would never reach its budget.
    if (const uint8_t s = linkStatus()) return s;
    return retry(runtime_, writeRules("KWAU.WritePage"), [&] { return writePageAttempt(page, data); });
}

uint8_t MTKWAU::writePageAttempt(uint16_t page, std::span<const uint8_t> data) {
    const size_t length = chip_.TechInfo.PageLength;
    if (length == 0 || length > 32 || data.size() < length) return log(ZV_STATUS_NO_PAGE_ACCESS, "KWAU.WritePage");
    const uint16_t address = static_cast<uint16_t>(page * 32);
    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    std::vector<uint8_t> write = counted({kAdapterWrite, kSkipRom, kWriteScratchpad, low(address), high(address)});
    write.insert(write.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    closeCount(write);
    if (const uint8_t s = command(write)) return log(s, "KWAU.SWR");

    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    std::vector<uint8_t> readBack = counted({kAdapterTouch, kSkipRom, kReadScratchpad});
    readBack.insert(readBack.end(), length + 3, 0xFF);
    closeCount(readBack);
    readBack.push_back(0x00);  // one more byte outside the counted frame
    std::array<uint8_t, 38> response{};
    if (const uint8_t s = exchange(readBack, response, 3 + length + 3)) return log(s, "KWAU.SWR");
    const uint8_t es = response[5];
    if (response[1] != kSkipRom || response[2] != kReadScratchpad || response[3] != low(address) ||
        response[4] != high(address))
        return outOfStep(177, "KWAU.VerifyScratchpad");
    if (es >= 32 || !std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length), response.begin() + 6))
        return log(177, "KWAU.VerifyScratchpad");

    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    const std::array<uint8_t, 7> copy{0x06, kAdapterWrite, kSkipRom, kCopyScratchpad, low(address), high(address), es};
    if (const uint8_t s = command(copy)) return log(s, "KWAU.SWR");
    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    return kOk;
}

uint8_t MTKWAU::readPage1977(uint16_t page, std::span<uint8_t, 64> buffer) {
    if (const uint8_t s = chipReset()) return log(s, "KWAU.ChipReset");
    const uint16_t address = static_cast<uint16_t>(page * 64);
    std::vector<uint8_t> request = counted({0xC4, low(address), high(address)});
    const auto& password = ds1977Password();
    request.insert(request.end(), password.begin(), password.end());
    closeCount(request);
    std::array<uint8_t, 67> response{};
    if (const uint8_t s = exchange(request, response, response.size())) return log(s, "KWAU.SWR");
    std::copy_n(response.begin() + 1, 64, buffer.begin());
    // The chip's CRC covers the command, the address and the data.
    std::array<uint8_t, 67> covered{};
    covered[0] = kReadWithPassword;
    covered[1] = low(address);
    covered[2] = high(address);
    std::copy_n(buffer.begin(), 64, covered.begin() + 3);
    if (crc16(covered) != (response[65] | (response[66] << 8)))
        return outOfStep(ZV_STATUS_CHECKSUM, "KWAU.ReadPage1977");
    return kOk;
}

uint8_t MTKWAU::writePage1977(uint16_t page, std::span<const uint8_t, 64> data) {
    if (const uint8_t s = linkStatus()) return s;
    return retry(runtime_, writeRules("KWAU.WritePage1977"), [&] { return writePage1977Attempt(page, data); });
}

uint8_t MTKWAU::writePage1977Attempt(uint16_t page, std::span<const uint8_t, 64> data) {
    const uint16_t address = static_cast<uint16_t>(page * 64);
    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    std::vector<uint8_t> write = counted({kAdapterWrite, kSkipRom, kWriteScratchpad, low(address), high(address)});
    write.insert(write.end(), data.begin(), data.end());
    closeCount(write);
    if (const uint8_t s = command(write)) return log(s, "KWAU.SWR");

    // Read the scratchpad back: every slot the chip answers in is touched
    // with 0xFF, since a touch returns the AND of what is written and what
    // the chip drives.
    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    std::vector<uint8_t> readBack = counted({kAdapterTouch, kSkipRom, kReadScratchpad});
    readBack.insert(readBack.end(), 3 + 64, 0xFF);
    closeCount(readBack);
    readBack.push_back(0x00);  // one more byte outside the counted frame
    std::array<uint8_t, 70> response{};
    if (const uint8_t s = exchange(readBack, response, response.size())) return log(s, "KWAU.SWR");
    const uint8_t es = response[5];
    if (response[1] != kSkipRom || response[2] != kReadScratchpad || response[3] != low(address) ||
        response[4] != high(address))
        return outOfStep(177, "KWAU.VerifyScratchpad");
    if (es >= 64 || !std::equal(data.begin(), data.end(), response.begin() + 6))
        return log(177, "KWAU.VerifyScratchpad");

    // Copy with the password, the bus powered while the chip programs.
    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    std::vector<uint8_t> copy = counted({kAdapterWritePowered, kSkipRom, kCopyWithPassword, low(address), high(address), es});
    const auto& password = ds1977Password();
    copy.insert(copy.end(), password.begin(), password.end());
    copy.push_back(kCopyPullupMs);
    closeCount(copy);
    if (const uint8_t s = command(copy)) return log(s, "KWAU.SWR");
    const std::array<uint8_t, 3> answer{0x02, kAdapterTouch, 0xFF};
    std::array<uint8_t, 2> copied{};
    if (const uint8_t s = exchange(answer, copied, copied.size())) return log(s, "KWAU.SWR");
    if (const uint8_t s = chipReset()) return log(s, "KWAU.Chip_Reset");
    return kOk;
}

uint8_t MTKWAU::readHardwareModel(uint8_t& model) {
    const std::array<uint8_t, 2> request{0x01, 0xFF};
    std::array<uint8_t, 2> response{};
    if (const uint8_t s = exchange(request, response, response.size())) return log(s, "KWAU.SWR");
    model = response[1];
    return kOk;
}

uint8_t MTKWAU::writeEeprom(uint8_t address, uint8_t value) {
    const std::array<uint8_t, 4> request{0x03, 0x60, address, value};
    if (const uint8_t s = command(request)) return log(s, "KWAU.SWR");
    return kOk;
}

uint8_t MTKWAU::readEeprom(uint8_t address, uint8_t& value) {
    const std::array<uint8_t, 3> request{0x02, 0x61, address};
    std::array<uint8_t, 2> response{};
    if (const uint8_t s = exchange(request, response, response.size())) return log(s, "KWAU.SWR");
    value = response[1];
    return kOk;
}

uint8_t MTKWAU::enterProgramMode() {
    const std::array<uint8_t, 2> request{0x01, 0xFA};
    if (const uint8_t s = command(request)) return log(s, "KWAU.SWR");
    uint8_t status = kOk;
    AdapterLink* adapter = link(status);
    if (adapter == nullptr) return status;
    if (const uint8_t s = adapter->clearRts()) return log(s, "KWAU.ClearRTS");
    pumpFor(runtime_, kProgramModeWaitMs);
    // A serial adapter in program mode shows DSR alone.
    if (adapter == &kwa_) {
        bool dsrOnly = false;
        if (const uint8_t s = kwa_.readDsr(dsrOnly)) return log(s, "KWAU.ReadDSR");
        if (!dsrOnly) log(ZV_STATUS_DSR_OFF, "KWAU.EnterProgramMode");
    }
    return kOk;
}

std::array<uint8_t, 8> MTKWAU::codeFrame(uint8_t order, uint16_t address, uint16_t data, uint8_t randomByte) {
    std::array<uint8_t, 8> frame{
        order,
        static_cast<uint8_t>(0xFF - low(address)),
        swapNibbles(high(address)),
        static_cast<uint8_t>(low(address) + high(address) + low(data) + high(data)),
        swapNibbles(high(data)),
        static_cast<uint8_t>(0xFF - low(data)),
        randomByte,
        0};
    frame[7] = crc8(std::span<const uint8_t>(frame.data(), 7));
    return frame;
}

uint8_t MTKWAU::sendCode(uint8_t order, uint16_t address, uint16_t data, bool useRandom) {
    static std::minstd_rand random(0x5EED);
    const uint8_t filler = useRandom ? static_cast<uint8_t>(random() & 0xFF) : uint8_t{0xF0};
    const std::array<uint8_t, 8> frame = codeFrame(order, address, data, filler);
    uint8_t status = kOk;
    AdapterLink* adapter = link(status);
    if (adapter == nullptr) return status;
    if (const uint8_t s = adapter->codeCommand(frame)) return log(s, "KWAU.SWR");
    return kOk;
}

uint8_t MTKWAU::setNumber(uint8_t order, uint8_t which, const ID8& id) {
    size_t first = 0;
    size_t count = 0;
    uint16_t base = 0;
    switch (which) {
        case 0: first = 3, count = 4, base = 0x07F0; break;
        case 4: first = 3, count = 4, base = 0x07F4; break;
        case 8: first = 0, count = 8, base = 0x07F8; break;
        default: return kOk;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint16_t word = static_cast<uint16_t>(0x3400 + id.bytes[first + i]);
        if (const uint8_t s = sendCode(order, static_cast<uint16_t>(base + i), word, false))
            return log(s, "KWAU.Downloader_SendCode");
    }
    return kOk;
}

}  // namespace zorvik
