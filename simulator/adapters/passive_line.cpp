#include "adapters/passive_line.h"

#include <algorithm>
#include <array>

namespace kwsim {

namespace {

// A frame's ten bits: start, data least significant first, stop.
constexpr int kFrameBits = 10;

struct Window {
    double from = 0;
    double to = -1;
    bool holds(double t) const { return t >= from && t < to; }
};

}  // namespace

void PassiveLine::hostBreak(HostLine& line) {
    bus_.reset();
    line.arriveNow(0x00);
}

void PassiveLine::hostByte(uint8_t byte, const zorvik::SerialLineSettings& settings, HostLine& line) {
    const uint64_t start = line.nowMicros();
    const double bitMicros = 1e6 / settings.baud;
    std::array<uint8_t, kFrameBits> level{};
    for (int i = 1; i <= 8; ++i) level[static_cast<size_t>(i)] = (byte >> (i - 1)) & 1;
    level[kFrameBits - 1] = 1;

    // Each low stretch of the frame, in order, acts on the bus unless it
    // falls within the slot the stretch before began.
    std::array<Window, kFrameBits> pulled{};  // where devices hold the line low
    size_t pulls = 0;
    double busyUntil = -1;
    for (int i = 0; i < kFrameBits;) {
        if (level[static_cast<size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < kFrameBits && level[static_cast<size_t>(end)] == 0) ++end;
        const double from = i * bitMicros;
        const double low = (end - i) * bitMicros;
        i = end;
        if (from < busyUntil) continue;
        if (low >= kResetLowMicros) {
            if (bus_.reset()) pulled[pulls++] = {from + low + kPresenceFromMicros, from + low + kPresenceToMicros};
            busyUntil = from + low + kPresenceToMicros;
        } else if (low < kReadSlotLowMicros) {
            if (bus_.touchBit(1) == 0) pulled[pulls++] = {from, from + kReadZeroMicros};
            busyUntil = from + kSlotMicros;
        } else {
            bus_.touchBit(0);
            busyUntil = from + std::max(low, kSlotMicros);
        }
    }

    // The UART samples each bit in its middle.
    std::array<uint8_t, kFrameBits> echo = level;
    for (int i = 0; i < kFrameBits; ++i) {
        const double middle = (i + 0.5) * bitMicros;
        for (size_t k = 0; k < pulls; ++k)
            if (pulled[k].holds(middle)) echo[static_cast<size_t>(i)] = 0;
    }
    uint8_t read = 0;
    for (int i = 1; i <= 8; ++i) read |= static_cast<uint8_t>(echo[static_cast<size_t>(i)] << (i - 1));
    // A stop bit pulled low is a framing error: the byte reads as 0x00.
    if (echo[kFrameBits - 1] == 0) read = 0x00;

    // The bus work happened within the frame: what is left of the frame's
    // time passes, then its echo is in.
    const uint64_t frame = SimTime::uartByteMicros(settings.baud);
    const uint64_t spent = line.nowMicros() - start;
    if (spent < frame) line.spendMicros(frame - spent);
    line.arriveNow(read);
}

}  // namespace kwsim
