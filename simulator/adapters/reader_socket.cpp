#include "adapters/reader_socket.h"

#include <algorithm>

namespace kwsim {

bool ReaderSocket::plan(AttachedReader& reader, uint64_t arrivesAtMicros, uint64_t leavesAtMicros) {
    const bool shared = std::any_of(stays_.begin(), stays_.end(), [&](const Stay& stay) {
        return arrivesAtMicros < stay.leavesAtMicros && stay.arrivesAtMicros < leavesAtMicros;
    });
    if (shared || leavesAtMicros <= arrivesAtMicros) return false;
    stays_.push_back({&reader, arrivesAtMicros, leavesAtMicros});
    return true;
}

AttachedReader* ReaderSocket::at(uint64_t nowMicros) const {
    for (const Stay& stay : stays_)
        if (stay.arrivesAtMicros <= nowMicros && nowMicros < stay.leavesAtMicros) return stay.reader;
    return nullptr;
}

}  // namespace kwsim
