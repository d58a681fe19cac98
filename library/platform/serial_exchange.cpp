#include "platform/serial_exchange.h"

namespace zorvik {

bool SerialExchange::setBaud(uint32_t baud) {
    if (baud == baud_) return true;
    if (!port_.setSettings(SerialLineSettings{baud, 8, 0, 0})) return false;
    baud_ = baud;
    return true;
}

bool SerialExchange::send(std::span<const uint8_t> bytes) {
    // A full output buffer takes nothing for a moment; a port that takes
    // nothing for as long as an answer may take is stuck.
    constexpr uint32_t kStuckMs = 100;
    Stopwatch since(clock_);
    while (!bytes.empty()) {
        uint32_t written = 0;
        if (!port_.write(bytes.data(), static_cast<uint32_t>(bytes.size()), written)) return false;
        bytes = bytes.subspan(written);
        if (written > 0) {
            since.restart();
        } else {
            if (!since.within(kStuckMs)) return false;
            clock_.sleep(1);
        }
    }
    return true;
}

bool SerialExchange::receive(std::span<uint8_t> out, uint32_t timeoutMs) {
    const Stopwatch since(clock_);
    while (!out.empty()) {
        uint32_t got = 0;
        if (!port_.read(out.data(), static_cast<uint32_t>(out.size()), got)) return false;
        out = out.subspan(got);
        if (out.empty()) break;
        if (!since.within(timeoutMs)) return false;
        clock_.sleep(1);
    }
    return true;
}

bool SerialExchange::exchange(std::span<const uint8_t> bytes, std::span<uint8_t> answer, uint32_t timeoutMs) {
    return send(bytes) && receive(answer, timeoutMs);
}

void SerialExchange::purge() { port_.purge(true, true); }

void SerialExchange::sendBreak(uint32_t ms) {
    // A port that cannot send a break still gets the pause: a master that
    // was just powered waits for its timing byte all the same.
    if (port_.setBreak(true)) {
        clock_.sleep(ms);
        port_.setBreak(false);
    }
    clock_.sleep(ms);
}

}  // namespace zorvik
