// A serial port with a 1-Wire bus master on the far end of its line, at the
// level of the bytes on the line: what the host writes reaches the master
// byte by byte at the host's line setting, and what the master sends back
// arrives at the host when its wire time is through. The master does its
// own timing on SimTime (a line driver answers after the bus work, a passive
// master's echo is the byte's own frame), so the port only queues.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "platform/serial_port.h"
#include "sim_time.h"

namespace kwsim {

// The line from the master's end: time, and bytes on their way to the host.
class HostLine {
public:
    explicit HostLine(SimTime& time) : time_(time) {}

    void spendMicros(uint64_t us) { time_.spendMicros(us); }
    uint64_t nowMicros();
    // A byte the master sends at baud, after what it sent before.
    void send(uint8_t byte, uint32_t baud);
    // A byte that reaches the host now (the echo of a byte just sent).
    void arriveNow(uint8_t byte);

    // Host side: bytes that have arrived, taking them, dropping them.
    size_t arrived();
    size_t receive(std::span<uint8_t> out);
    void purgeArrived();
    void dropAll() { queue_.clear(); }

private:
    struct Incoming {
        uint64_t at;
        uint8_t byte;
    };

    SimTime& time_;
    std::deque<Incoming> queue_;  // ordered by arrival
    uint64_t lineFreeAt_ = 0;
    uint64_t now_ = 0;
};

// What sits on the far end of the line.
class SerialMaster {
public:
    virtual ~SerialMaster() = default;
    // A byte the host sends with its line settings; the master spends the
    // time it takes and answers through line.
    virtual void hostByte(uint8_t byte, const zorvik::SerialLineSettings& settings, HostLine& line) = 0;
    // The host holds its transmit line low (a break).
    virtual void hostBreak(HostLine& line) = 0;
};

struct SerialMasterPortConfig {
    // The port's name; its device path ("COM1" is also "/dev/ttyS0") opens
    // it too.
    std::string portName = "COM1";
    // Nothing is on the line: bytes go out and nothing ever comes back.
    bool noMaster = false;
};

class SerialMasterPort final : public zorvik::SerialPort {
public:
    // What any call on the port costs, so that a host polling it moves time.
    static constexpr uint64_t kCallMicros = 20;

    SerialMasterPort(SimTime& time, SerialMaster& master, SerialMasterPortConfig config);

    bool open(const std::string& name) override;
    bool getSettings(zorvik::SerialLineSettings& settings) override;
    bool setSettings(const zorvik::SerialLineSettings& settings) override;
    bool setModemLine(zorvik::ModemLine line) override;
    bool clearError(zorvik::SerialStatus& status) override;
    bool purge(bool receive, bool transmit) override;
    bool write(const uint8_t* data, uint32_t count, uint32_t& written) override;
    bool read(uint8_t* data, uint32_t count, uint32_t& got) override;
    bool modemStatus(uint32_t& lines) override;
    bool setBreak(bool on) override;
    bool close() override;
    bool isOpen() const override { return open_; }

    const zorvik::SerialLineSettings& settings() const { return settings_; }
    const std::string& portName() const { return config_.portName; }

private:
    bool call();

    SimTime& time_;
    SerialMaster& master_;
    SerialMasterPortConfig config_;
    HostLine line_;
    bool open_ = false;
    bool breaking_ = false;
    zorvik::SerialLineSettings settings_;
};

}  // namespace kwsim
