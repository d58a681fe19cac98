// A DS1996 data chip on the USB adapter, downloaded through the stream of
// page pairs the adapter sends: the bytes behind the header page up to the
// chip's end address go to the download buffer and, unless the diagnostic
// settings say otherwise, to the event table. The adapter's sum covers its
// link to the host, not its read of the chip: the stream is read twice,
// compared page by page, and a pair whose reads differ is read on its own
// until two consecutive reads agree.
#pragma once

#include <cstdint>

namespace zorvik {

class LibraryState;

// 225: nothing to download; 255: stopped (what was read is decoded).
uint8_t usbChipDownload(LibraryState& state);

}  // namespace zorvik
