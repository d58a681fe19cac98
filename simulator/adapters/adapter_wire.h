// The line between the host's port and an adapter, from the adapter's side:
// power from RTS and DTR with a boot time, host bytes that cost their wire
// time and are assembled into frames for the firmware, answers sent byte by
// byte at the adapter's own rate, and the host's receive queue of bytes that
// have arrived.
//
// Time: "now" is SimTime's present moment, which on virtual time includes
// the host's own sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "adapters/command_language.h"
#include "sim_time.h"

namespace kwsim {

class AdapterWire {
public:
    // The adapter answers at baud; it takes no byte until bootMicros after
    // power came.
    AdapterWire(SimTime& time, AdapterFirmware& firmware, uint32_t baud, uint64_t bootMicros);

    // The host's line setting: what one of its bytes costs on the wire, and
    // whether the adapter can make sense of bytes sent that way.
    void setHostLine(uint32_t baud, bool understood);
    // The host's modem outputs. The adapter runs while both are set; the
    // boot loader, once in program mode, runs on DTR alone, because the
    // host drops RTS right after asking for program mode.
    void setModemOutputs(bool rts, bool dtr);
    bool powered() const { return powered_; }

    // Host to adapter: each byte costs its wire time and reaches the
    // firmware when it has arrived; bytes sent while the adapter is off or
    // booting, or at a setting it cannot read, are lost.
    void send(std::span<const uint8_t> bytes);
    // Bytes that have arrived at the host and are not read yet.
    size_t arrived();
    // Takes up to out.size() arrived bytes. Having read a streamed answer,
    // the host makes the adapter send the next one.
    size_t receive(std::span<uint8_t> out);
    // Spends time until count bytes have arrived or timeoutMs has passed.
    void await(size_t count, uint32_t timeoutMs);
    // Drops the bytes that have arrived; bytes still on the wire come later.
    void purgeArrived();
    // The port was closed: nothing queued reaches the host any more.
    void dropAll() { queue_.clear(); }

    void spendMicros(uint64_t us) { time_.spendMicros(us); }
    uint64_t nowMicros();

private:
    struct Incoming {
        uint64_t at;  // arrival time at the host
        uint8_t byte;
        bool streamed;
    };

    void schedule(const Reply& reply, bool streamed);
    void followUpIfDue();
    void spendUntil(uint64_t at);

    SimTime& time_;
    AdapterFirmware& firmware_;
    const uint64_t answerByteMicros_;
    const uint64_t bootMicros_;
    uint64_t hostByteMicros_;
    bool understood_ = false;
    bool powered_ = false;
    uint64_t readyAt_ = 0;
    std::vector<uint8_t> frame_;  // a frame coming in
    std::deque<Incoming> queue_;  // ordered by arrival
    uint64_t lineFreeAt_ = 0;     // when the adapter's last scheduled byte is through

    uint64_t now_ = 0;
};

}  // namespace kwsim
