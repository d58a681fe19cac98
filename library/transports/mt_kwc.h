// The KWC adapter: a 1-Wire bus master reached through the 1-Wire driver's
// session interface. Every operation is a short conversation built from
// four bus primitives (reset, write byte, read byte, programming pulse),
// repeated under the library's retry discipline until it succeeds, its
// 1000 ms budget is spent or the host stops it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "devices/mt_downloader.h"
#include "foundation/runtime.h"
#include "platform/onewire_driver.h"
#include "transports/transport.h"
#include "zorvik.h"

namespace zorvik {

// The transport's status codes (range 140-152).
inline constexpr uint8_t kKwcBadPortName = ZV_STATUS_KWC_BAD_PORT;
inline constexpr uint8_t kKwcNoSession = ZV_STATUS_KWC_NO_DRIVER;
inline constexpr uint8_t kKwcSetupFailed = ZV_STATUS_KWC_SETUP;
inline constexpr uint8_t kKwcNoAdapterChip = ZV_STATUS_KWC_NO_ADAPTER_CHIP;
inline constexpr uint8_t kKwcEndFailed = ZV_STATUS_KWC_END_SESSION;
inline constexpr uint8_t kKwcNoChip = ZV_STATUS_KWC_NO_CHIP;
inline constexpr uint8_t kKwcAdapterChip = ZV_STATUS_KWC_ADAPTER_CHIP;
inline constexpr uint8_t kKwcBadCrc = ZV_STATUS_KWC_ID_CRC;
inline constexpr uint8_t kKwcWriteFailed = ZV_STATUS_KWC_NO_ECHO;
inline constexpr uint8_t kKwcReadFailed = ZV_STATUS_KWC_NO_READ;
inline constexpr uint8_t kKwcNoPulse = ZV_STATUS_KWC_NO_PULSE;
inline constexpr uint8_t kKwcScratchpad = ZV_STATUS_KWC_SCRATCHPAD;

// Port type of the serial port the adapter hangs on, as the driver counts.
inline constexpr int16_t kKwcPortType = 1;
// The DS1982 holds 128 bytes of EPROM; addresses beyond are refused with
// ZV_STATUS_PRECONDITION, as a null page buffer is.
inline constexpr uint16_t kDs1982LastAddress = 0x7F;
inline constexpr uint8_t kFamilyDs1982 = 0x09;
// The longest page a caller may ask for (DS1977 pages). A page length of 0
// or above it in rChip means no page this transport can move: refused with
// ZV_STATUS_NO_PAGE_ACCESS before a byte moves, so that no read or write
// runs past the caller's buffer.
inline constexpr uint8_t kKwcMaxPageLength = 64;

// The port number of a port name: "COM" (any case) followed by one or two
// decimal digits and nothing else ("com3" -> 3, "COM12" -> 12). Anything
// else ("COM", "COMX", "COM1X", "COM123", "LPT1") gives false.
bool parseKwcPortName(std::string_view name, uint8_t& port);

class MTKWC final : public Transport {
public:
    MTKWC(Runtime& runtime, OneWireDriver& driver, MTDownloader& downloader, rChip& chip)
        : runtime_(runtime), driver_(driver), downloader_(downloader), chip_(chip) {}

    // Starts and sets up a driver session on the port named by the
    // downloader's port name: 0, 140, 141 or 142. A name starting with "/"
    // is a device path and goes to the driver as it is. A session whose
    // setup fails is ended again, so that a later open can start a new one.
    uint8_t open() override;
    // Ends the session: 0 or 145.
    uint8_t close() override;
    bool closeAfterFailedOpen() const override { return false; }

    // The first device of the driver's search (the adapter's own
    // identification chip) becomes the downloader identifier: 0 or 144.
    uint8_t identifyAdapter();
    // Continues the search and stores the device found as the current chip:
    // 0, 146 (search ended or failed), 147 (the adapter's own chip), 148
    // (bad CRC8) or 255.
    uint8_t findChip();

    // A page of the current chip (rChip.TechInfo.PageLength bytes at
    // page * 32) into / from the caller's buffer of that length.
    uint8_t readPage(uint16_t page, uint8_t* buffer);
    uint8_t writePage(uint16_t page, const uint8_t* buffer);

    // One byte of the current DS1982 EPROM chip (addresses 0 to 0x7F).
    uint8_t ds1982Read(uint16_t address, uint8_t& out);
    uint8_t ds1982Write(uint16_t address, uint8_t value);


private:
    // Bus primitives.
    uint8_t reset();
    uint8_t writeByte(uint8_t byte);
    uint8_t readByte(uint8_t& byte);
    uint8_t programPulse();
    // Several bytes; the first failure is logged as "KWC.Write" / "KWC.Read".
    uint8_t writeBytes(std::span<const uint8_t> bytes);
    uint8_t readBytes(std::span<uint8_t> bytes);
    // Reset, then ROM match of the current chip.
    uint8_t select();
    uint8_t resetStep();

    // The driver's current ROM as a stored identifier; false when the
    // driver has none.
    bool currentRom(ID8& id);
    // 0 when the chip's page length is one this transport moves and there
    // is a buffer, else the refusal.
    uint8_t checkPageRequest(const uint8_t* buffer, std::string_view label);
    uint8_t checkDs1982Address(uint16_t address);

    uint8_t findChipAttempt();
    uint8_t readPageAttempt(uint16_t page, uint8_t* buffer);
    uint8_t writePageAttempt(uint16_t page, const uint8_t* buffer);
    uint8_t ds1982ReadAttempt(uint16_t address, uint8_t& out);
    uint8_t ds1982WriteAttempt(uint16_t address, uint8_t value);

    Runtime& runtime_;
    OneWireDriver& driver_;
    MTDownloader& downloader_;
    rChip& chip_;
    int32_t session_ = 0;
    // The driver keeps its search position here between calls.
    std::array<uint8_t, kOneWireSearchStateSize> searchState_{};
};

}  // namespace zorvik
