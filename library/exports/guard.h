// The export boundary: no C++ exception crosses the C interface. A broken
// caller limit becomes status 232 (files: 231), logged with the step's
// label and the limit's message. Each guarded call is one operation of the
// communication log, so that the log can tell a failure's cause from what
// the clean-up after it logged.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "foundation/library_state.h"
#include "foundation/precondition.h"
#include "zorvik.h"

namespace zorvik {

template <class Operation>
uint8_t guarded(std::string_view label, Operation&& operation, uint8_t failure = ZV_STATUS_PRECONDITION) noexcept {
    const MTlog::Operation call(libraryState().runtime.log());
    try {
        return operation();
    } catch (const std::exception& error) {
        try {
            return libraryState().runtime.log().log(failure, std::string(label) + " (" + error.what() + ")");
        } catch (...) {
            return failure;
        }
    } catch (...) {
        return failure;
    }
}

}  // namespace zorvik

namespace zorvik {

// The same boundary for exports whose result is not a status: a failure is
// logged with 232 and the fallback returned.
template <class Result, class Operation>
Result guardedOr(std::string_view label, Result fallback, Operation&& operation) noexcept {
    const MTlog::Operation call(libraryState().runtime.log());
    try {
        return operation();
    } catch (...) {
        try {
            libraryState().runtime.log().log(ZV_STATUS_PRECONDITION, label);
        } catch (...) {
        }
        return fallback;
    }
}

// For exports without a result.
template <class Operation>
void guardedVoid(std::string_view label, Operation&& operation) noexcept {
    guardedOr(label, 0, [&] {
        operation();
        return 0;
    });
}

}  // namespace zorvik
