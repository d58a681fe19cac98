// The busy lock taken by every chip and device operation. It guards against
// re-entry from the host's own callbacks (a second request made from inside
// the message pump), not against threads: the library runs on one thread.
#pragma once

#include <cstdint>

#include "foundation/runtime.h"

namespace zorvik {

class BusyLock {
public:
    explicit BusyLock(Runtime& runtime) : runtime_(runtime) {}

    // Locks that guard the same adapter refuse each other: while one is held,
    // the other refuses too (unless its re-entry is allowed).
    void shareWith(BusyLock& other) {
        peer_ = &other;
        other.peer_ = this;
    }

    // 0 when the operation may run, else 211 (logged as "CanIRun").
    uint8_t canIRun();
    // Counts the operation out; the release that reaches zero clears the stop
    // flag. Every release resets the progress scaling.
    void releaseRun();

    // Lets the next canIRun pass once although the lock is held: set it
    // immediately before calling another locking operation from inside one.
    void allowReentry() { reentryAllowed_ = true; }
    bool reentryAllowed() const { return reentryAllowed_; }

    int32_t counter() const { return counter_; }
    void resetCounter() { counter_ = 0; }

private:
    Runtime& runtime_;
    BusyLock* peer_ = nullptr;
    int32_t counter_ = 0;
    bool reentryAllowed_ = false;
};

// Holds the lock for one operation and releases it on every way out. When
// the lock was refused nothing is released.
class RunScope {
public:
    explicit RunScope(BusyLock& lock) : lock_(lock), status_(lock.canIRun()) {}
    ~RunScope() {
        if (held()) lock_.releaseRun();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    bool held() const { return status_ == 0 && !released_; }
    uint8_t status() const { return status_; }
    void release() {
        if (held()) lock_.releaseRun();
        released_ = true;
    }

private:
    BusyLock& lock_;
    uint8_t status_;
    bool released_ = false;
};

}  // namespace zorvik
