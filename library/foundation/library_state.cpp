#include "foundation/library_state.h"

namespace zorvik {

LibraryState::LibraryState(Clock& clock) : runtime(clock), nuv(runtime), comm(runtime) {
    // Operations that use the adapter share one lock: while the event
    // downloader runs, a dispatcher operation started from the message pump
    // is refused, and the other way round.
    comm.lock().shareWith(nuv.lock());
    debugDownload.enabled = false;
    runtime.resetProgressScale();
}

namespace {
RealClock gRealClock;
// Static storage: the state exists as soon as the library is loaded.
LibraryState gState(gRealClock);
}  // namespace

LibraryState& libraryState() { return gState; }

}  // namespace zorvik
