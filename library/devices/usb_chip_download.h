// A DS1996 data chip on the USB adapter, downloaded through the stream of
// page pairs the adapter sends: the bytes behind the header page up to the
// chip's end address go to the download buffer and, unless the diagnostic
// settings say otherwise, to the event table.
#pragma once

#include <cstdint>

namespace zorvik {

class LibraryState;

// 225: nothing to download; 255: stopped (what was read is decoded).
uint8_t usbChipDownload(LibraryState& state);

}  // namespace zorvik
