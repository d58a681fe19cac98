// What a simulated installation offers in place of an adapter kind it does
// not have: a serial port that no name opens and a USB bridge driver that
// finds no device.
#pragma once

#include "platform/ftdi.h"
#include "platform/serial_port.h"

namespace kwsim {

class AbsentSerialPort final : public zorvik::SerialPort {
public:
    bool open(const std::string&) override { return false; }
    bool getSettings(zorvik::SerialLineSettings&) override { return false; }
    bool setSettings(const zorvik::SerialLineSettings&) override { return false; }
    bool setModemLine(zorvik::ModemLine) override { return false; }
    bool clearError(zorvik::SerialStatus&) override { return false; }
    bool purge(bool, bool) override { return false; }
    bool write(const uint8_t*, uint32_t, uint32_t& written) override {
        written = 0;
        return false;
    }
    bool read(uint8_t*, uint32_t, uint32_t& got) override {
        got = 0;
        return false;
    }
    bool modemStatus(uint32_t&) override { return false; }
    bool close() override { return false; }
    bool isOpen() const override { return false; }
};

class AbsentFtdiDriver final : public zorvik::FtdiDriver {
public:
    zorvik::FtStatus deviceCount(uint32_t& count) override {
        count = 0;
        return zorvik::kFtOk;
    }
    zorvik::FtStatus openEx(const std::string&, zorvik::FtOpenBy, zorvik::FtHandle& handle) override {
        handle = 0;
        return zorvik::kFtDeviceNotFound;
    }
    zorvik::FtStatus setDivisor(zorvik::FtHandle, uint16_t) override { return zorvik::kFtInvalidHandle; }
    zorvik::FtStatus setDataCharacteristics(zorvik::FtHandle, uint8_t, uint8_t, uint8_t) override {
        return zorvik::kFtInvalidHandle;
    }
    zorvik::FtStatus setTimeouts(zorvik::FtHandle, uint32_t, uint32_t) override { return zorvik::kFtInvalidHandle; }
    zorvik::FtStatus setRts(zorvik::FtHandle) override { return zorvik::kFtInvalidHandle; }
    zorvik::FtStatus clrRts(zorvik::FtHandle) override { return zorvik::kFtInvalidHandle; }
    zorvik::FtStatus setDtr(zorvik::FtHandle) override { return zorvik::kFtInvalidHandle; }
    zorvik::FtStatus clrDtr(zorvik::FtHandle) override { return zorvik::kFtInvalidHandle; }
    zorvik::FtStatus purge(zorvik::FtHandle, uint32_t) override { return zorvik::kFtInvalidHandle; }
    zorvik::FtStatus write(zorvik::FtHandle, const uint8_t*, uint32_t, uint32_t& written) override {
        written = 0;
        return zorvik::kFtInvalidHandle;
    }
    zorvik::FtStatus read(zorvik::FtHandle, uint8_t*, uint32_t, uint32_t& got) override {
        got = 0;
        return zorvik::kFtInvalidHandle;
    }
    zorvik::FtStatus close(zorvik::FtHandle) override { return zorvik::kFtInvalidHandle; }
};

}  // namespace kwsim
