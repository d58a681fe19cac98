#include "desktop/cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace qvd {
namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

extern "C" void onInterrupt(int) { gInterrupted.store(true, std::memory_order_relaxed); }

}  // namespace

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting for the user's answer ends with EINTR.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool interrupted() { return gInterrupted.load(std::memory_order_relaxed); }

}  // namespace qvd
