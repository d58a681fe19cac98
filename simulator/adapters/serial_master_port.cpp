#include "adapters/serial_master_port.h"

#include <algorithm>

#include "platform/posix_serial_port.h"

namespace kwsim {

uint64_t HostLine::nowMicros() {
    now_ = std::max(now_, time_.nowMicros());
    return now_;
}

void HostLine::send(uint8_t byte, uint32_t baud) {
    const uint64_t at = std::max(nowMicros(), lineFreeAt_) + SimTime::uartByteMicros(baud);
    queue_.push_back({at, byte});
    lineFreeAt_ = at;
}

void HostLine::arriveNow(uint8_t byte) {
    const uint64_t at = std::max(nowMicros(), lineFreeAt_);
    queue_.push_back({at, byte});
    lineFreeAt_ = at;
}

size_t HostLine::arrived() {
    const uint64_t now = nowMicros();
    return static_cast<size_t>(
        std::find_if(queue_.begin(), queue_.end(), [now](const Incoming& in) { return in.at > now; }) -
        queue_.begin());
}

size_t HostLine::receive(std::span<uint8_t> out) {
    const size_t count = std::min(out.size(), arrived());
    for (size_t i = 0; i < count; ++i) {
        out[i] = queue_.front().byte;
        queue_.pop_front();
    }
    return count;
}

void HostLine::purgeArrived() {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(arrived()));
}

SerialMasterPort::SerialMasterPort(SimTime& time, SerialMaster& master, SerialMasterPortConfig config)
    : time_(time), master_(master), config_(std::move(config)), line_(time) {}

bool SerialMasterPort::call() {
    time_.spendMicros(kCallMicros);
    return open_;
}

bool SerialMasterPort::open(const std::string& name) {
    time_.spendMicros(kCallMicros);
    const std::string path = zorvik::serialDevicePath(name);
    if (open_ || path.empty() || path != zorvik::serialDevicePath(config_.portName)) return false;
    open_ = true;
    settings_ = zorvik::SerialLineSettings{};
    return true;
}

bool SerialMasterPort::getSettings(zorvik::SerialLineSettings& settings) {
    if (!call()) return false;
    settings = settings_;
    return true;
}

bool SerialMasterPort::setSettings(const zorvik::SerialLineSettings& settings) {
    if (!call() || settings.baud == 0) return false;
    settings_ = settings;
    return true;
}

bool SerialMasterPort::setModemLine(zorvik::ModemLine) { return call(); }

bool SerialMasterPort::clearError(zorvik::SerialStatus& status) {
    if (!call()) return false;
    status = zorvik::SerialStatus{};
    status.inQueue = static_cast<uint32_t>(line_.arrived());
    return true;
}

bool SerialMasterPort::purge(bool receive, bool) {
    if (!call()) return false;
    if (receive) line_.purgeArrived();
    return true;
}

bool SerialMasterPort::write(const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (!call() || (data == nullptr && count > 0)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // On a line with nothing on it the bytes only take their time.
        if (config_.noMaster || breaking_)
            time_.spendMicros(SimTime::uartByteMicros(settings_.baud));
        else
            master_.hostByte(data[i], settings_, line_);
    }
    written = count;
    return true;
}

bool SerialMasterPort::read(uint8_t* data, uint32_t count, uint32_t& got) {
    got = 0;
    if (!call() || (data == nullptr && count > 0)) return false;
    got = static_cast<uint32_t>(line_.receive(std::span<uint8_t>(data, count)));
    return true;
}

bool SerialMasterPort::modemStatus(uint32_t& lines) {
    if (!call()) return false;
    lines = 0;
    return true;
}

bool SerialMasterPort::setBreak(bool on) {
    if (!call()) return false;
    if (on && !breaking_ && !config_.noMaster) master_.hostBreak(line_);
    breaking_ = on;
    return true;
}

bool SerialMasterPort::close() {
    if (!call()) return false;
    line_.dropAll();
    breaking_ = false;
    open_ = false;
    return true;
}

}  // namespace kwsim
