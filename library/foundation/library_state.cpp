#include "foundation/library_state.h"

#include "platform/process_platform.h"

namespace zorvik {

LibraryState::LibraryState(const Platform& platform)
    : runtime(platform.clock),
      kwa(runtime, platform.serial, downloader),
      kwu(runtime, platform.ftdi, downloader, chip),
      kwau(runtime, downloader, kwa, kwu, chip),
      kwauZrb(runtime, downloader, kwa, kwu, chip),
      kwc(runtime, platform.oneWire, downloader, chip),
      nuv(runtime),
      comm(runtime),
      transports{&kwa, &kwc, &kwu} {
    // Operations that use the adapter share one lock: while the event
    // downloader runs, a dispatcher operation started from the message pump
    // is refused, and the other way round.
    comm.lock().shareWith(nuv.lock());
    debugDownload.enabled = false;
    runtime.resetProgressScale();
}

namespace {

LibraryState& loadedState() {
    // Static storage: the state exists as soon as the library is loaded.
    static LibraryState state(processPlatform());
    static const bool noted = [] {
        if (!processPlatformNote().empty()) state.runtime.log().note(processPlatformNote());
        return true;
    }();
    (void)noted;
    return state;
}

// Built at load, not at the first call.
LibraryState& gState = loadedState();

}  // namespace

LibraryState& libraryState() { return gState; }

}  // namespace zorvik
