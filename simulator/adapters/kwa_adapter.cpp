#include "adapters/kwa_adapter.h"

#include <span>

namespace kwsim {

KwaAdapter::KwaAdapter(SimTime& time, Bus& bus, KwaConfig config)
    : config_(std::move(config)),
      firmware_(time, bus, std::move(config_.firmware)),
      wire_(time, firmware_, kBaud, uint64_t{config_.bootMs} * 1000) {}

bool KwaAdapter::call() {
    wire_.spendMicros(kCallMicros);
    return open_;
}

bool KwaAdapter::open(const std::string& name) {
    wire_.spendMicros(kCallMicros);
    if (open_ || name != config_.portName) return false;  // busy, or no such device
    open_ = true;
    // A freshly opened port: the system's default line and both outputs low.
    rts_ = dtr_ = false;
    applyLines();
    applySettings(zorvik::SerialLineSettings{});
    return true;
}

bool KwaAdapter::getSettings(zorvik::SerialLineSettings& settings) {
    if (!call()) return false;
    settings = settings_;
    return true;
}

bool KwaAdapter::setSettings(const zorvik::SerialLineSettings& settings) {
    if (!call() || settings.baud == 0) return false;
    applySettings(settings);
    return true;
}

void KwaAdapter::applySettings(const zorvik::SerialLineSettings& settings) {
    settings_ = settings;
    const bool understood = settings.baud == kBaud && settings.dataBits == 8 && settings.parity == 0 &&
                            settings.stopBits == 0;
    wire_.setHostLine(settings.baud, understood);
}

bool KwaAdapter::setModemLine(zorvik::ModemLine line) {
    if (!call()) return false;
    switch (line) {
        case zorvik::ModemLine::ClearRts: rts_ = false; break;
        case zorvik::ModemLine::ClearDtr: dtr_ = false; break;
        case zorvik::ModemLine::SetRts: rts_ = true; break;
        case zorvik::ModemLine::SetDtr: dtr_ = true; break;
    }
    applyLines();
    return true;
}

void KwaAdapter::applyLines() { wire_.setModemOutputs(rts_, dtr_); }

bool KwaAdapter::clearError(zorvik::SerialStatus& status) {
    if (!call()) return false;
    // Writes leave the port at once, so nothing ever waits to go out.
    status = zorvik::SerialStatus{};
    status.inQueue = static_cast<uint32_t>(wire_.arrived());
    return true;
}

bool KwaAdapter::purge(bool receive, bool transmit) {
    (void)transmit;  // nothing is ever left to transmit
    if (!call()) return false;
    if (receive) wire_.purgeArrived();
    return true;
}

bool KwaAdapter::write(const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (!call() || (data == nullptr && count > 0)) return false;
    wire_.send(std::span<const uint8_t>(data, count));
    written = count;
    return true;
}

bool KwaAdapter::read(uint8_t* data, uint32_t count, uint32_t& got) {
    got = 0;
    if (!call() || (data == nullptr && count > 0)) return false;
    got = static_cast<uint32_t>(wire_.receive(std::span<uint8_t>(data, count)));
    return true;
}

bool KwaAdapter::modemStatus(uint32_t& lines) {
    if (!call()) return false;
    lines = 0;
    if (!wire_.powered()) return true;
    // The boot loader raises DSR alone; the running firmware DSR and CTS.
    lines = firmware_.programMode() ? zorvik::kModemDsr : (zorvik::kModemDsr | zorvik::kModemCts);
    return true;
}

bool KwaAdapter::close() {
    if (!call()) return false;
    // Closing the port hangs up: RTS and DTR drop, and the adapter with them.
    rts_ = dtr_ = false;
    applyLines();
    wire_.dropAll();
    open_ = false;
    return true;
}

}  // namespace kwsim
