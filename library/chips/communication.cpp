/*
 * Opens and closes the adapter transport that the downloader model selects, holding the
 * dispatcher's lock. The start records the opened transport and sets Setuped; the close prefers
 * that record, retries the close within a budget, then clears both. Failure paths release the lock
 * and clear the stop flag before returning.
 */
#include "chips/communication.h"

#include "foundation/busy_lock.h"
#include "foundation/library_state.h"
#include "foundation/retry.h"

namespace zorvik {

namespace {
constexpr uint32_t kCloseBudgetMs = 1000;
}  // namespace

uint8_t startCommunication(LibraryState& state) {
    Runtime& runtime = state.runtime;
    // Checked before the lock is taken, so a repeated start reports 212 even while another call
    // holds the lock.
    if (state.comm.Setuped) return runtime.log().log(ZV_STATUS_ALREADY_STARTED, "StartCommunication");

    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();

    Transport* transport = state.transports.forModel(state.downloader.model);
    if (transport == nullptr) {
        run.release();
        runtime.clearStop();
        return runtime.log().log(ZV_STATUS_UNKNOWN_MODEL, "StartCommunication");
    }

    const uint8_t opened = transport->open();
    if (opened != ZV_OK) {
        if (transport->closeAfterFailedOpen()) transport->close();
        run.release();
        runtime.clearStop();
        return opened;
    }

    runtime.pumpMessages();
    // A stop during the pump is only logged; the start still succeeds.
    if (runtime.stopRequested()) runtime.log().log(ZV_STATUS_STOPPED, "StartCommunication");
    // The first event download after every start probes the fast page read
    // again.
    state.nuv.NoFastPageRead = false;
    state.openedTransport = transport;
    state.comm.Setuped = true;
    return ZV_OK;
}

uint8_t closeCommunication(LibraryState& state) {
    Runtime& runtime = state.runtime;
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();

    // Falls back to the model's transport, so a close without a start still reaches the adapter.
    Transport* transport = state.comm.Setuped && state.openedTransport != nullptr
                               ? state.openedTransport
                               : state.transports.forModel(state.downloader.model);
    if (transport == nullptr) {
        run.release();
        state.comm.lock().resetCounter();
        runtime.clearStop();
        return runtime.log().log(ZV_STATUS_UNKNOWN_MODEL, "CloseCommunication");
    }

    RetryRules rules;
    rules.budgetMs = kCloseBudgetMs;
    rules.pump = RetryRules::Pump::AfterEveryAttempt;
    rules.stopGives255 = false;
    const uint8_t closed = retry(runtime, rules, [&] { return transport->close(); });

    // Cleared even when the close failed, so a later start is not refused as already started.
    state.comm.Setuped = false;
    state.openedTransport = nullptr;
    return closed;
}

}  // namespace zorvik
