// Limits that callers must keep (buffer sizes, counts, positions). Breaking
// one is a programming error: it raises PreconditionError with a fixed
// message, and the export boundary turns that into status 232 so that no
// exception ever crosses the C interface.
#pragma once

#include <stdexcept>

namespace zorvik {

class PreconditionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void require(bool condition, const char* message) {
    if (!condition) throw PreconditionError(message);
}

}  // namespace zorvik
