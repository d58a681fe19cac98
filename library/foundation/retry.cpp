#include "foundation/retry.h"

#include <algorithm>

namespace zorvik {

namespace {
// Slices of the wait between two calls of the message pump.
constexpr uint32_t kPumpSliceMs = 10;
}  // namespace

void pumpFor(Runtime& runtime, uint32_t ms) {
    Stopwatch stopwatch(runtime.clock());
    for (;;) {
        runtime.pumpMessages();
        const int64_t elapsed = stopwatch.elapsed();
        if (elapsed < 0 || elapsed >= ms) return;
        runtime.clock().sleep(std::min<uint32_t>(kPumpSliceMs, ms - static_cast<uint32_t>(elapsed)));
    }
}

}  // namespace zorvik
