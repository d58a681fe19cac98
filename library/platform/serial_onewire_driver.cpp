#include "platform/serial_onewire_driver.h"

#include <climits>
#include <utility>

#include "platform/onewire_search.h"
#include "platform/posix_serial_port.h"

namespace zorvik {

namespace {

// The port as the user knows it: "COM1 (/dev/ttyS0)", or the path.
std::string portLabel(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    const std::string path = serialDevicePath(name);
    return path.empty() ? name : name + " (" + path + ")";
}

}  // namespace

SerialOneWireDriver::SerialOneWireDriver(SerialPort& port, Clock& clock, PortError portError)
    : port_(port), portError_(std::move(portError)), line_(port, clock) {}

SerialOneWireDriver::~SerialOneWireDriver() {
    if (session_ > 0) port_.close();
}

int32_t SerialOneWireDriver::refuse(std::string reason) {
    lastError_ = std::move(reason);
    return 0;
}

int32_t SerialOneWireDriver::startSession(int16_t portNumber, int16_t portType) {
    if (portType != kSerialPortType) return refuse("port type " + std::to_string(portType) + " is no serial port");
    if (portNumber < 1) return refuse("there is no port COM" + std::to_string(portNumber));
    return open("COM" + std::to_string(portNumber));
}

int32_t SerialOneWireDriver::startSessionOnPath(const std::string& path) { return open(path); }

int32_t SerialOneWireDriver::open(const std::string& portName) {
    if (session_ > 0) return refuse("a session is open already");
    const std::string where = portLabel(portName);
    if (!port_.open(portName)) {
        const std::string why = portError_ ? portError_() : std::string();
        return refuse(where + " could not be opened" + (why.empty() ? "" : ": " + why));
    }
    line_.lineOpened();
    // Masters that draw their power from the modem lines get it; a port
    // without them (a pseudo-terminal) is no reason to stop here.
    port_.setModemLine(ModemLine::SetDtr);
    port_.setModemLine(ModemLine::SetRts);
    master_ = nullptr;
    if (ds2480b_.detect()) {
        master_ = &ds2480b_;
    } else if (passive_.detect()) {
        master_ = &passive_;
    } else {
        port_.close();
        return refuse("no 1-Wire master answers on " + where);
    }
    lastError_.clear();
    lastHandle_ = lastHandle_ == INT32_MAX ? 1 : lastHandle_ + 1;
    session_ = lastHandle_;
    return session_;
}

int16_t SerialOneWireDriver::refused(int16_t answer) {
    // A refusal that touches no line still takes a moment, as a failing
    // system call does: a caller's retry loop around it runs out of its
    // budget instead of spinning on a clock that does not move.
    line_.sleep(1);
    return answer;
}

SerialOneWireMaster* SerialOneWireDriver::master(int32_t session) {
    return session > 0 && session == session_ ? master_ : nullptr;
}

std::string_view SerialOneWireDriver::masterKind() const {
    return session_ > 0 && master_ != nullptr ? master_->kind() : std::string_view();
}

int16_t SerialOneWireDriver::setup(int32_t session) { return master(session) != nullptr ? 1 : refused(kInvalid); }

int16_t SerialOneWireDriver::touchReset(int32_t session) {
    SerialOneWireMaster* m = master(session);
    return m != nullptr ? m->reset() : refused(kInvalid);
}

int16_t SerialOneWireDriver::touchByte(int32_t session, int16_t byte) {
    SerialOneWireMaster* m = master(session);
    if (m == nullptr || byte < 0 || byte > 0xFF) return refused(kInvalid);
    return m->touchByte(static_cast<uint8_t>(byte));
}

int16_t SerialOneWireDriver::programPulse(int32_t session) {
    SerialOneWireMaster* m = master(session);
    if (m == nullptr) return refused(kInvalid);
    // A master without the 12 V supply refuses before the line.
    return m->programPulse() ? 1 : refused(0);
}

int16_t SerialOneWireDriver::first(int32_t session, std::span<uint8_t> searchState) {
    SerialOneWireMaster* m = master(session);
    if (m == nullptr || searchState.size() < kSearchPositionSize) return refused(kInvalid);
    return searchFirst(*m, searchState);
}

int16_t SerialOneWireDriver::next(int32_t session, std::span<uint8_t> searchState) {
    SerialOneWireMaster* m = master(session);
    if (m == nullptr || searchState.size() < kSearchPositionSize) return refused(kInvalid);
    return searchNext(*m, searchState);
}

int16_t SerialOneWireDriver::rom(int32_t session, std::span<uint8_t> searchState, int16_t rom[8]) {
    if (master(session) == nullptr || rom == nullptr || searchState.size() < kSearchPositionSize)
        return refused(kInvalid);
    OneWireRom found{};
    if (rom[0] != 0 || !searchFound(searchState, found)) return 0;
    for (size_t i = 0; i < found.size(); ++i) rom[i] = found[i];
    return 1;
}

int16_t SerialOneWireDriver::endSession(int32_t session) {
    if (master(session) == nullptr) return refused(kInvalid);
    port_.close();
    session_ = 0;
    master_ = nullptr;
    return 1;
}

}  // namespace zorvik
