#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zorvik {

namespace {
constexpr double kMsPerDay = 86400000.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;
}  // namespace

uint32_t RealClock::ticks() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

void RealClock::sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double RealClock::now() {
    const auto nowPoint = std::chrono::system_clock::now();
    const auto msSinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(nowPoint.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(msSinceEpoch / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Shift by the local offset so that the value shows local time.
    const double localMs =
        static_cast<double>(msSinceEpoch) + static_cast<double>(local.tm_gmtoff) * 1000.0;
    return kUnixEpochDays + localMs / kMsPerDay;
}

void VirtualClock::advance(uint32_t ms) {
    ticks_ += ms;  // wraps like the system counter
    elapsed_ += ms;
    now_ += ms / kMsPerDay;
}

void VirtualClock::advanceMicros(uint64_t us) {
    carriedMicros_ += us;
    const uint64_t wholeMs = carriedMicros_ / 1000;
    carriedMicros_ %= 1000;
    for (uint64_t left = wholeMs; left > 0;) {
        const uint32_t step = left > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(left);
        advance(step);
        left -= step;
    }
}

}  // namespace zorvik
