// The chip-operation dispatcher and the event downloader, as far as the
// communication state goes: each has its own busy lock; the dispatcher also
// knows whether the adapter is open.
#pragma once

#include <cstdint>

#include "foundation/busy_lock.h"
#include "foundation/runtime.h"

namespace zorvik {

class MTComm {
public:
    explicit MTComm(Runtime& runtime) : lock_(runtime) {}
    virtual ~MTComm() = default;
    MTComm(const MTComm&) = delete;
    MTComm& operator=(const MTComm&) = delete;

    BusyLock& lock() { return lock_; }
    const BusyLock& lock() const { return lock_; }

    // The adapter was opened by StartCommunication and not closed since.
    bool Setuped = false;
    // The adapter refused the fast test-page read; only the event
    // downloader's flag is consulted.
    bool NoFastPageRead = false;

private:
    BusyLock lock_;
};

class MTNUV : public MTComm {
public:
    using MTComm::MTComm;
};

}  // namespace zorvik
