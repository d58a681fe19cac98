// The USB adapter's bridge driver: the calls the USB adapter needs, with the
// bridge driver's status numbers (0 = success).
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

using FtStatus = uint32_t;
using FtHandle = uint32_t;  // 0: no device

enum : FtStatus {
    kFtOk = 0,
    kFtInvalidHandle = 1,
    kFtDeviceNotFound = 2,
    kFtDeviceNotOpened = 3,
    kFtIoError = 4,
    kFtInsufficientResources = 5,
    kFtInvalidParameter = 6,
    kFtInvalidBaudRate = 7,
    kFtDeviceNotOpenedForErase = 8,
    kFtDeviceNotOpenedForWrite = 9,
    kFtFailedToWriteDevice = 10,
    kFtEepromReadFailed = 11,
    kFtEepromWriteFailed = 12,
    kFtEepromEraseFailed = 13,
    kFtEepromNotPresent = 14,
    kFtEepromNotProgrammed = 15,
    kFtInvalidArgs = 16,
    kFtOtherError = 17,
};

enum class FtOpenBy { SerialNumber = 1, Description = 2 };

// Purge masks.
inline constexpr uint32_t kFtPurgeRx = 1;
inline constexpr uint32_t kFtPurgeTx = 2;

class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;

    // Number of attached bridge devices.
    virtual FtStatus deviceCount(uint32_t& count) = 0;
    // Opens the device whose description or serial number equals `name`.
    virtual FtStatus openEx(const std::string& name, FtOpenBy by, FtHandle& handle) = 0;
    virtual FtStatus setDivisor(FtHandle handle, uint16_t divisor) = 0;
    virtual FtStatus setDataCharacteristics(FtHandle handle, uint8_t wordLength, uint8_t stopBits,
                                            uint8_t parity) = 0;
    virtual FtStatus setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) = 0;
    virtual FtStatus setRts(FtHandle handle) = 0;
    virtual FtStatus clrRts(FtHandle handle) = 0;
    virtual FtStatus setDtr(FtHandle handle) = 0;
    virtual FtStatus clrDtr(FtHandle handle) = 0;
    virtual FtStatus purge(FtHandle handle, uint32_t mask) = 0;
    virtual FtStatus write(FtHandle handle, const uint8_t* data, uint32_t count, uint32_t& written) = 0;
    // Waits up to the read timeout for count bytes; got may be fewer.
    virtual FtStatus read(FtHandle handle, uint8_t* data, uint32_t count, uint32_t& got) = 0;
    virtual FtStatus close(FtHandle handle) = 0;
    // Why the last failing call failed, in the driver's and the USB stack's
    // words (for example "ftdi_usb_open_dev: unable to claim usb device...");
    // empty when there is nothing to add to the status.
    virtual std::string lastError() const { return {}; }
};

// The text the driver's status gets after a step's name, e.g.
// " - Device not found...".
const char* ftStatusText(FtStatus status);

}  // namespace zorvik
