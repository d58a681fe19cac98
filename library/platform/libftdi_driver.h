// The USB adapter's bridge driver on libftdi1: finds the FTDI bridges on the
// USB bus, opens one by its product description or serial number and drives
// it with the bridge driver's status numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/ftdi.h"

struct ftdi_context;

namespace zorvik {

// The baud rate a divisor of the bridge's 3 MHz base gives (6 -> 500 000).
// 0 for divisors 0 and 1: the chip reads those as codes for 3 and 2 MBd, not
// as divisors, and nothing here needs them, so they are refused.
uint32_t ftdiBaudFromDivisor(uint16_t divisor);

// One device is open at a time, under handle 1; handle 0 and any other
// handle give kFtInvalidHandle.
//
// Statuses: a USB stack that cannot be initialised or enumerated gives
// kFtIoError (from deviceCount and openEx alike); so does any failed USB
// transfer. openEx gives kFtDeviceNotFound when no device carries the name,
// and kFtDeviceNotOpened when the matching device cannot be opened, when a
// device's strings could not be read (typically missing access rights to the
// USB device) and none matched, or when a device is open already.
class LibFtdiDriver final : public FtdiDriver {
public:
    // Read deadlines and the pause between empty polls run on `clock`. The
    // bridges searched for carry one of the stock ids or of the ones
    // ZORVIK_USB_IDS adds at the time of the search.
    explicit LibFtdiDriver(Clock& clock) : clock_(clock) {}
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;
    ~LibFtdiDriver() override;

    // Counts the bridges that carry one of the searched ids.
    FtStatus deviceCount(uint32_t& count) override;
    FtStatus openEx(const std::string& name, FtOpenBy by, FtHandle& handle) override;
    // Runs the line at ftdiBaudFromDivisor(divisor); libftdi picks the
    // chip's nearest setting and refuses one more than ~5 % off.
    FtStatus setDivisor(FtHandle handle, uint16_t divisor) override;
    // wordLength 7 or 8; stopBits 0 one, 2 two; parity 0 none, 1 odd,
    // 2 even, 3 mark, 4 space. Other values give kFtInvalidParameter.
    FtStatus setDataCharacteristics(FtHandle handle, uint8_t wordLength, uint8_t stopBits,
                                    uint8_t parity) override;
    // readMs bounds a whole read (0: take what has arrived and return);
    // both also bound each USB transfer. Until set on an opened device,
    // both are libftdi's default of 5000 ms.
    FtStatus setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) override;
    FtStatus setRts(FtHandle handle) override;
    FtStatus clrRts(FtHandle handle) override;
    FtStatus setDtr(FtHandle handle) override;
    FtStatus clrDtr(FtHandle handle) override;
    FtStatus purge(FtHandle handle, uint32_t mask) override;
    FtStatus write(FtHandle handle, const uint8_t* data, uint32_t count, uint32_t& written) override;
    // Collects up to count bytes until the read timeout; fewer is still kFtOk.
    FtStatus read(FtHandle handle, uint8_t* data, uint32_t count, uint32_t& got) override;
    FtStatus close(FtHandle handle) override;

    // What the last failing call ran into, with libftdi's error text.
    std::string lastError() const override { return lastError_; }

private:
    FtStatus ensureContext();
    FtStatus checkHandle(FtHandle handle);
    FtStatus fail(FtStatus status, std::string text);
    // A failed libftdi call: the status with the call's name and libftdi's
    // text, and libusb's reason where libftdi gives none.
    FtStatus libraryFailure(FtStatus status, std::string_view call, std::string_view usbReason = {});
    FtStatus setModemLine(FtHandle handle, int (*call)(ftdi_context*, int), int state, std::string_view name);

    Clock& clock_;
    ftdi_context* context_ = nullptr;
    bool open_ = false;
    uint32_t readTimeoutMs_ = 0;
    std::string lastError_;
};

}  // namespace zorvik
