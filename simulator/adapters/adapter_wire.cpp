#include "adapters/adapter_wire.h"

#include <algorithm>

namespace kwsim {

AdapterWire::AdapterWire(SimTime& time, AdapterFirmware& firmware, uint32_t baud, uint64_t bootMicros)
    : time_(time),
      firmware_(firmware),
      answerByteMicros_(SimTime::uartByteMicros(baud)),
      bootMicros_(bootMicros),
      hostByteMicros_(answerByteMicros_) {}

uint64_t AdapterWire::nowMicros() {
    now_ = std::max(now_, time_.nowMicros());
    return now_;
}

void AdapterWire::spendUntil(uint64_t at) {
    const uint64_t now = nowMicros();
    if (at > now) time_.spendMicros(at - now);
}

void AdapterWire::setHostLine(uint32_t baud, bool understood) {
    hostByteMicros_ = SimTime::uartByteMicros(baud);
    understood_ = understood;
}

void AdapterWire::setModemOutputs(bool rts, bool dtr) {
    const bool supplied = firmware_.programMode() ? dtr : (rts && dtr);
    if (supplied == powered_) return;
    powered_ = supplied;
    frame_.clear();
    const uint64_t now = nowMicros();
    if (powered_) {
        readyAt_ = now + bootMicros_;
        return;
    }
    firmware_.powerCut();
    // Bytes the adapter had not sent yet die with it; those already at the
    // host stay in its queue.
    std::erase_if(queue_, [now](const Incoming& in) { return in.at > now; });
}

void AdapterWire::send(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        time_.spendMicros(hostByteMicros_);
        if (!powered_ || !understood_ || nowMicros() < readyAt_) continue;
        frame_.push_back(byte);
        if (frame_.size() < firmware_.frameLength(frame_)) continue;
        const std::vector<uint8_t> frame = std::move(frame_);
        frame_.clear();
        if (auto reply = firmware_.take(frame)) schedule(*reply, firmware_.streaming());
    }
}

void AdapterWire::schedule(const Reply& reply, bool streamed) {
    if (reply.bytes.empty()) return;
    uint64_t at = std::max(nowMicros(), lineFreeAt_) + uint64_t{reply.lateMs} * 1000;
    for (uint8_t byte : reply.bytes) {
        at += answerByteMicros_;
        queue_.push_back({at, byte, streamed});
    }
    lineFreeAt_ = at;
}

size_t AdapterWire::arrived() {
    const uint64_t now = nowMicros();
    // The queue is ordered by arrival, so the arrived bytes lead it.
    return static_cast<size_t>(std::find_if(queue_.begin(), queue_.end(), [now](const Incoming& in) {
                                   return in.at > now;
                               }) - queue_.begin());
}

size_t AdapterWire::receive(std::span<uint8_t> out) {
    const size_t count = std::min(out.size(), arrived());
    for (size_t i = 0; i < count; ++i) {
        out[i] = queue_.front().byte;
        queue_.pop_front();
    }
    followUpIfDue();
    return count;
}

void AdapterWire::followUpIfDue() {
    if (!firmware_.streaming()) return;
    const bool unread = std::any_of(queue_.begin(), queue_.end(), [](const Incoming& in) { return in.streamed; });
    if (unread) return;
    if (auto reply = firmware_.followUp()) schedule(*reply, true);
}

void AdapterWire::await(size_t count, uint32_t timeoutMs) {
    if (count == 0) return;
    const uint64_t deadline = nowMicros() + uint64_t{timeoutMs} * 1000;
    // Nothing new is sent while the host waits, so the count-th byte's
    // arrival is already known.
    const uint64_t due = queue_.size() >= count ? queue_[count - 1].at : UINT64_MAX;
    spendUntil(std::min(due, deadline));
}

void AdapterWire::purgeArrived() {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(arrived()));
}

}  // namespace kwsim
