// The command language the serial and USB adapters share: frames that drive
// the adapter's 1-Wire master (reset, write, touch, write with strong
// pull-up), ready-made chip commands, the adapter's EEPROM and its boot
// loader. Every frame goes out through the link of the selected adapter.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devices/mt_downloader.h"
#include "foundation/runtime.h"
#include "transports/adapter_link.h"
#include "transports/mt_kwa.h"
#include "transports/mt_kwu.h"
#include "zorvik.h"

namespace zorvik {

class MTKWAU {
public:
    static constexpr uint32_t kWriteBudgetMs = 1000;
    static constexpr uint32_t kProgramModeWaitMs = 50;
    static constexpr uint8_t kCopyPullupMs = 30;

    MTKWAU(Runtime& runtime, MTDownloader& downloader, MTKWA& kwa, MTKWU& kwu, rChip& chip)
        : runtime_(runtime), downloader_(downloader), kwa_(kwa), kwu_(kwu), chip_(chip) {}
    virtual ~MTKWAU() = default;

    uint8_t chipReset();
    // The touched chip's ROM into the chip record's ID8.
    uint8_t findChip();
    // DS1995/DS1996 page: one attempt, page-length bytes into buffer.
    uint8_t readPage(uint16_t page, std::span<uint8_t> buffer);
    // DS1996 page with the adapter's CRC (the fast page read): 236 when the
    // adapter does not offer it.
    uint8_t readPageWithCrc(uint16_t page, std::span<uint8_t, 32> buffer);
    // DS1995/DS1996 page through the scratchpad, retried as a whole.
    uint8_t writePage(uint16_t page, std::span<const uint8_t> data);
    uint8_t readPage1977(uint16_t page, std::span<uint8_t, 64> buffer);
    uint8_t writePage1977(uint16_t page, std::span<const uint8_t, 64> data);

    uint8_t readHardwareModel(uint8_t& model);
    uint8_t writeEeprom(uint8_t address, uint8_t value);
    uint8_t readEeprom(uint8_t address, uint8_t& value);
    uint8_t enterProgramMode();
    // One boot-loader program word.
    uint8_t sendCode(uint8_t order, uint16_t address, uint16_t data, bool useRandom);
    // Writes identity bytes as program words (which: 0, 4 or 8).
    uint8_t setNumber(uint8_t order, uint8_t which, const ID8& id);

    // The 8-byte boot-loader frame of one program word.
    static std::array<uint8_t, 8> codeFrame(uint8_t order, uint16_t address, uint16_t data, uint8_t randomByte);

protected:
    // The link of the selected adapter, or none with 217 (the 1-Wire driver
    // adapter has no such language) or 210 (unknown model) in status.
    AdapterLink* link(uint8_t& status);
    // 0 when the selected adapter has a link, else 217 or 210 (logged).
    uint8_t linkStatus();
    uint8_t exchange(std::span<const uint8_t> request, std::span<uint8_t> response, size_t length);
    uint8_t command(std::span<const uint8_t> request);
    // An answer did not belong to its request: the link is brought back in
    // step, and code (logged under label) is the result.
    uint8_t outOfStep(uint8_t code, std::string_view label);
    uint8_t log(uint8_t code, std::string_view label) { return runtime_.log().log(code, label); }
    Runtime& runtime() { return runtime_; }
    rChip& chip() { return chip_; }

private:
    uint8_t writePageAttempt(uint16_t page, std::span<const uint8_t> data);
    uint8_t writePage1977Attempt(uint16_t page, std::span<const uint8_t, 64> data);

    Runtime& runtime_;
    MTDownloader& downloader_;
    MTKWA& kwa_;
    MTKWU& kwu_;
    rChip& chip_;
};

// The same language towards a ZRB device (a relay and clock unit) behind
// the adapter.
class MTKWAU_ZRB final : public MTKWAU {
public:
    using MTKWAU::MTKWAU;

    // Orders: 1 set the clock to the chip record's date-time, 2 set the
    // relay to its relay value, 3 and 4 do nothing; others give 219.
    uint8_t sendOrder(int32_t order);
    uint8_t setClock();
    uint8_t setRelay();

private:
    // Reset, connect, send the bytes, end: retried as a whole.
    uint8_t talk(std::span<const uint8_t> frame);
    uint8_t talkAttempt(std::span<const uint8_t> frame);
};

}  // namespace zorvik
