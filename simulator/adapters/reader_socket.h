// The USB adapter's socket for a patrol reader: which reader is plugged in
// at each moment of the installation's time. Readers come one after
// another, each from its arrival until its departure; the socket holds at
// most one at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace kwsim {

class AttachedReader;

class ReaderSocket {
public:
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

    // Plans the reader's stay from arrivesAtMicros up to (not including)
    // leavesAtMicros, on SimTime's nowMicros. False, and nothing planned,
    // when it would share the socket with a reader planned before.
    bool plan(AttachedReader& reader, uint64_t arrivesAtMicros, uint64_t leavesAtMicros = kNever);
    // The reader plugged in at that moment; nullptr when the socket is empty.
    AttachedReader* at(uint64_t nowMicros) const;

private:
    struct Stay {
        AttachedReader* reader;
        uint64_t arrivesAtMicros;
        uint64_t leavesAtMicros;
    };
    std::vector<Stay> stays_;
};

}  // namespace kwsim
