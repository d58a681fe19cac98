// Host callbacks for tests: plain function pointers that forward to whatever
// the running test installs, and count their calls.
#pragma once

#include <functional>
#include <vector>

#include "zorvik.h"

namespace zorvik::test {

struct HostCallbacks {
    static inline int pumpCalls = 0;
    static inline std::function<void()> onPump;
    static inline std::vector<double> progress;
    static inline std::function<void(double)> onShow;

    static void ZORVIK_CALL pump() {
        ++pumpCalls;
        if (onPump) onPump();
    }
    static void ZORVIK_CALL show(double value) {
        progress.push_back(value);
        if (onShow) onShow(value);
    }

    static void reset() {
        pumpCalls = 0;
        onPump = nullptr;
        progress.clear();
        onShow = nullptr;
    }
};

}  // namespace zorvik::test
