// The 1-Wire driver with a KWC adapter on a serial port. The adapter has
// two branches: its own, which holds only its identification chip (a
// DS1990A), and the touch probe's bus. Reset, byte and pulse calls reach the
// probe; the driver's device search walks the adapter's branch first and
// then the probe, with the standard ROM search on each.
//
// The search state lives in the caller's state buffer, as the driver's
// interface intends: the driver keeps nothing about a search itself, and a
// zero-filled buffer is a search that has not begun.
#pragma once

#include <cstdint>
#include <span>

#include "onewire/bus.h"
#include "onewire/ds1990a.h"
#include "platform/onewire_driver.h"
#include "sim_time.h"

namespace kwsim {

// Which touchByte calls a fault hits, counted from when the faults are set
// (call 1 is the next one): call `at`, and every `period`-th call after it
// when period is not 0. at = 0 hits none.
struct TouchByteCalls {
    uint32_t at = 0;
    uint32_t period = 0;

    bool hits(uint32_t call) const {
        if (at == 0 || call < at) return false;
        return call == at || (period != 0 && (call - at) % period == 0);
    }
};

// Faults the driver shows on demand.
struct KwcFaults {
    // These touchByte calls fail with a negative result; nothing reaches the bus.
    TouchByteCalls touchByteFails;
    // In these touchByte calls the chip loses contact after
    // contactBreakBits bits: it hears only those, then resets itself as it
    // touches again. The master cannot tell: where no chip pulls the line
    // low it reads its own bits back.
    TouchByteCalls contactBreaks;
    uint8_t contactBreakBits = 4;
    // touchReset reports no presence, whatever is on the probe.
    bool noPresence = false;
    // programPulse is refused and no pulse reaches the bus.
    bool refuseProgramPulse = false;
    // setup fails.
    bool refuseSetup = false;
};

class KwcDriver final : public zorvik::OneWireDriver {
public:
    // The port type the adapter answers on (a serial port).
    static constexpr int16_t kSerialPortType = 1;
    // What every call costs in the driver itself, besides the bus time.
    static constexpr uint64_t kCallMicros = 50;
    // Result of a call with a session handle that is not the open one, or
    // with an argument the driver refuses.
    static constexpr int16_t kInvalid = -1;

    KwcDriver(SimTime& time, int16_t port, const Rom& adapterRom, Bus& probe);

    int32_t startSession(int16_t portNumber, int16_t portType) override;
    int16_t setup(int32_t session) override;
    int16_t touchReset(int32_t session) override;
    int16_t touchByte(int32_t session, int16_t byte) override;
    int16_t programPulse(int32_t session) override;
    int16_t first(int32_t session, std::span<uint8_t> searchState) override;
    int16_t next(int32_t session, std::span<uint8_t> searchState) override;
    // Reads the ROM only (rom[0] == 0 on entry); writing one is not offered
    // and gives 0.
    int16_t rom(int32_t session, std::span<uint8_t> searchState, int16_t rom[8]) override;
    int16_t endSession(int32_t session) override;

    void setFaults(const KwcFaults& faults);
    bool sessionOpen() const { return session_ > 0; }

    // Layout of the caller's search state buffer (defined with the search).
    struct SearchState;

private:
    // Branch 0 is the adapter's own, branch 1 the probe.
    static constexpr uint8_t kBranches = 2;

    // Charges the call's overhead; true when session is the open one.
    bool call(int32_t session);
    Bus& branch(uint8_t index) { return index == 0 ? adapterBranch_ : probe_; }
    // A byte during which the chip loses contact (KwcFaults::contactBreaks).
    uint8_t touchByteBreakingContact(uint8_t byte);
    // Searches on from state across the branches and stores where it ended.
    int16_t walk(SearchState& state, std::span<uint8_t> searchState);

    SimTime& time_;
    int16_t port_;
    Bus& probe_;
    Bus adapterBranch_;
    Ds1990a adapterChip_;
    int32_t session_ = 0;
    int32_t lastHandle_ = 0;
    KwcFaults faults_;
    uint32_t touchBytesSinceFaults_ = 0;
};

}  // namespace kwsim
