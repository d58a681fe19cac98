// What a simulated installation offers in place of an adapter kind it does
// not have: a serial port that no name opens and a USB bridge driver that
// finds no device, and the library's answers of a missing 1-Wire driver. Each refused call costs the time a failing
// system call takes, so a retry loop around it runs out of its budget on virtual time too instead of spinning on a
// clock that never moves.
#pragma once

#include "platform/ftdi.h"
#include "platform/onewire_driver.h"
#include "platform/serial_port.h"
#include "sim_time.h"

namespace kwsim {

inline constexpr uint64_t kRefusedCallMicros = 100;

class AbsentSerialPort final : public zorvik::SerialPort {
public:
    explicit AbsentSerialPort(SimTime& time) : time_(time) {}

    bool open(const std::string&) override { return refuse(); }
    bool getSettings(zorvik::SerialLineSettings&) override { return refuse(); }
    bool setSettings(const zorvik::SerialLineSettings&) override { return refuse(); }
    bool setModemLine(zorvik::ModemLine) override { return refuse(); }
    bool clearError(zorvik::SerialStatus&) override { return refuse(); }
    bool purge(bool, bool) override { return refuse(); }
    bool write(const uint8_t*, uint32_t, uint32_t& written) override {
        written = 0;
        return refuse();
    }
    bool read(uint8_t*, uint32_t, uint32_t& got) override {
        got = 0;
        return refuse();
    }
    bool modemStatus(uint32_t&) override { return refuse(); }
    bool close() override { return refuse(); }
    bool isOpen() const override { return false; }

private:
    bool refuse() {
        time_.spendMicros(kRefusedCallMicros);
        return false;
    }

    SimTime& time_;
};

class AbsentFtdiDriver final : public zorvik::FtdiDriver {
public:
    explicit AbsentFtdiDriver(SimTime& time) : time_(time) {}

    zorvik::FtStatus deviceCount(uint32_t& count) override {
        count = 0;
        return answer(zorvik::kFtOk);
    }
    zorvik::FtStatus openEx(const std::string&, zorvik::FtOpenBy, zorvik::FtHandle& handle) override {
        handle = 0;
        return answer(zorvik::kFtDeviceNotFound);
    }
    zorvik::FtStatus setDivisor(zorvik::FtHandle, uint16_t) override { return answer(zorvik::kFtInvalidHandle); }
    zorvik::FtStatus setDataCharacteristics(zorvik::FtHandle, uint8_t, uint8_t, uint8_t) override {
        return answer(zorvik::kFtInvalidHandle);
    }
    zorvik::FtStatus setTimeouts(zorvik::FtHandle, uint32_t, uint32_t) override {
        return answer(zorvik::kFtInvalidHandle);
    }
    zorvik::FtStatus setRts(zorvik::FtHandle) override { return answer(zorvik::kFtInvalidHandle); }
    zorvik::FtStatus clrRts(zorvik::FtHandle) override { return answer(zorvik::kFtInvalidHandle); }
    zorvik::FtStatus setDtr(zorvik::FtHandle) override { return answer(zorvik::kFtInvalidHandle); }
    zorvik::FtStatus clrDtr(zorvik::FtHandle) override { return answer(zorvik::kFtInvalidHandle); }
    zorvik::FtStatus purge(zorvik::FtHandle, uint32_t) override { return answer(zorvik::kFtInvalidHandle); }
    zorvik::FtStatus write(zorvik::FtHandle, const uint8_t*, uint32_t, uint32_t& written) override {
        written = 0;
        return answer(zorvik::kFtInvalidHandle);
    }
    zorvik::FtStatus read(zorvik::FtHandle, uint8_t*, uint32_t, uint32_t& got) override {
        got = 0;
        return answer(zorvik::kFtInvalidHandle);
    }
    zorvik::FtStatus close(zorvik::FtHandle) override { return answer(zorvik::kFtInvalidHandle); }

private:
    zorvik::FtStatus answer(zorvik::FtStatus status) {
        time_.spendMicros(kRefusedCallMicros);
        return status;
    }

    SimTime& time_;
};

class AbsentOneWire final : public zorvik::OneWireDriver {
public:
    explicit AbsentOneWire(SimTime& time) : time_(time) {}

    int32_t startSession(int16_t port, int16_t type) override { return spent(none_.startSession(port, type)); }
    int16_t setup(int32_t session) override { return spent(none_.setup(session)); }
    int16_t touchReset(int32_t session) override { return spent(none_.touchReset(session)); }
    int16_t touchByte(int32_t session, int16_t value) override { return spent(none_.touchByte(session, value)); }
    int16_t programPulse(int32_t session) override { return spent(none_.programPulse(session)); }
    int16_t first(int32_t session, std::span<uint8_t> state) override { return spent(none_.first(session, state)); }
    int16_t next(int32_t session, std::span<uint8_t> state) override { return spent(none_.next(session, state)); }
    int16_t rom(int32_t session, std::span<uint8_t> state, int16_t words[8]) override {
        return spent(none_.rom(session, state, words));
    }
    int16_t endSession(int32_t session) override { return spent(none_.endSession(session)); }

private:
    template <class Answer>
    Answer spent(Answer answer) {
        time_.spendMicros(kRefusedCallMicros);
        return answer;
    }

    SimTime& time_;
    zorvik::AbsentOneWireDriver none_;
};

}  // namespace kwsim
